# Hardening of every target of this build, as Debian builds its own packages
# (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all): position-
# independent executables, a strong stack protector, stack-clash and control-
# flow protection where the compiler has them, fortified libc calls, format
# checks, and full RELRO with immediate binding.
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)

# Each flag for both languages, where the compiler takes it.
function(qv_harden_compile flag)
  string(MAKE_C_IDENTIFIER "QV_HAS${flag}" var)
  check_c_compiler_flag(${flag} ${var}_C)
  check_cxx_compiler_flag(${flag} ${var}_CXX)
  if(${var}_C AND ${var}_CXX)
    add_compile_options(${flag})
  endif()
endfunction()

# Shared libraries get -fPIC from CMake; everything else is built for a PIE.
set(qv_shared $<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>)
add_compile_options($<$<NOT:${qv_shared}>:-fPIE>)
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)

qv_harden_compile(-fstack-protector-strong)
qv_harden_compile(-fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
  qv_harden_compile(-fcf-protection)
endif()
add_compile_options(-Wformat -Werror=format-security)

# The fortified calls work only with the optimiser on, and the sanitizers
# check the same calls better on their own (fortified wrappers hide them).
if(NOT QV_SANITIZE AND NOT QV_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
