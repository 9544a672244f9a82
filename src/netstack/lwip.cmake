# lwIP compiled from Debian's source (unpacked by scripts/fetch-lwip.sh) with
# our own options in lwip_port/lwipopts.h: the core, IPv4, IPv6, the tcpip
# thread and the port's threads and locks for POSIX systems.
set(QV_LWIP_DIR ${CMAKE_SOURCE_DIR}/.deps/lwip CACHE PATH "lwIP source tree (scripts/fetch-lwip.sh)")
if(NOT EXISTS ${QV_LWIP_DIR}/src/Filelists.cmake OR NOT EXISTS ${QV_LWIP_DIR}/port/sys_arch.c)
  message(FATAL_ERROR "lwIP source not found in ${QV_LWIP_DIR}: run scripts/setup.sh (or scripts/fetch-lwip.sh)")
endif()
# The tree must carry exactly the patches in lwip_port (its .qv-version ends
# with their hash): one unpacked before a patch was added or changed would
# otherwise build, silently, the old TCP code. A patch or the stamp changing
# makes the next build check again.
file(GLOB qv_lwip_patches CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lwip_port/*.patch)
set(qv_lwip_patch_text "")
foreach(patch IN LISTS qv_lwip_patches)
  file(READ ${patch} text)
  string(APPEND qv_lwip_patch_text "${text}")
endforeach()
string(SHA256 qv_lwip_patch_hash "${qv_lwip_patch_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv_lwip_patches})
if(EXISTS ${QV_LWIP_DIR}/.qv-version)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_LWIP_DIR}/.qv-version)
  file(STRINGS ${QV_LWIP_DIR}/.qv-version qv_lwip_stamp LIMIT_COUNT 1)
  if(NOT qv_lwip_stamp MATCHES " ${qv_lwip_patch_hash}$")
    message(FATAL_ERROR "lwIP in ${QV_LWIP_DIR} was patched with other patches than "
      "${CMAKE_CURRENT_LIST_DIR}/lwip_port holds now: run scripts/fetch-lwip.sh (or scripts/setup.sh)")
  endif()
else()
  message(WARNING "${QV_LWIP_DIR} has no .qv-version: cannot tell whether it carries our lwIP patches")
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
