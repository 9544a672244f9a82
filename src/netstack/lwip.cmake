# lwIP compiled from Debian's source (unpacked by scripts/fetch-lwip.sh) with
# our own options in lwip_port/lwipopts.h: the core, IPv4, IPv6, the tcpip
# thread and the port's threads and locks for POSIX systems.
set(QV_LWIP_DIR ${CMAKE_SOURCE_DIR}/.deps/lwip CACHE PATH "lwIP source tree (scripts/fetch-lwip.sh)")
if(NOT EXISTS ${QV_LWIP_DIR}/src/Filelists.cmake OR NOT EXISTS ${QV_LWIP_DIR}/port/sys_arch.c)
  message(FATAL_ERROR "lwIP source not found in ${QV_LWIP_DIR}: run scripts/setup.sh (or scripts/fetch-lwip.sh)")
endif()
set(lwip_files
  core/init.c core/def.c core/inet_chksum.c core/ip.c core/mem.c core/memp.c core/netif.c
  core/pbuf.c core/raw.c core/stats.c core/sys.c core/tcp.c core/tcp_in.c core/tcp_out.c
  core/timeouts.c core/udp.c
  core/ipv4/icmp.c core/ipv4/ip4.c core/ipv4/ip4_addr.c core/ipv4/ip4_frag.c
  core/ipv6/icmp6.c core/ipv6/inet6.c core/ipv6/ip6.c core/ipv6/ip6_addr.c core/ipv6/ip6_frag.c
  core/ipv6/mld6.c core/ipv6/nd6.c
  api/tcpip.c api/err.c)
list(TRANSFORM lwip_files PREPEND ${QV_LWIP_DIR}/src/)

add_library(qv_lwip STATIC
  ${lwip_files}
  ${QV_LWIP_DIR}/port/sys_arch.c
  ${CMAKE_CURRENT_LIST_DIR}/lwip_port/core_lock.cpp
)
# Our options first, so that the port's own lwipopts.h is never the one found.
target_include_directories(qv_lwip SYSTEM PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/lwip_port
  ${QV_LWIP_DIR}/src/include
  ${QV_LWIP_DIR}/port/include)
target_include_directories(qv_lwip PRIVATE ${CMAKE_SOURCE_DIR}/src)
# Third-party C: its warnings are not ours to fix.
target_compile_options(qv_lwip PRIVATE $<$<COMPILE_LANGUAGE:C>:-w>)
target_link_libraries(qv_lwip PUBLIC Threads::Threads)
