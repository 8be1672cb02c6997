# Interface targets that every Nudora target links: nudora_warnings carries the
# warnings and the sanitizer flags, nudora_strict adds Qt's strict-string
# defines for the application's own code.
# NUDORA_GCC_WARNINGS also serves the syntax check of the Windows-only sources.
set(NUDORA_GCC_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor)
add_library(nudora_warnings INTERFACE)
if(MSVC)
  target_compile_options(nudora_warnings INTERFACE /W4)
else()
  target_compile_options(nudora_warnings INTERFACE ${NUDORA_GCC_WARNINGS})
  # Qt's logging macros are used as Qt documents them, `qCWarning(category) <<
  # ...`, which leaves their variadic part empty: standard from C++20, and a
  # pedantic warning in clang's C++17 mode only.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(nudora_warnings INTERFACE -Wno-gnu-zero-variadic-macro-arguments)
  endif()
  if(NUDORA_WARNINGS_AS_ERRORS)
    target_compile_options(nudora_warnings INTERFACE -Werror)
  endif()
endif()

if(NUDORA_SANITIZE)
  set(_nudora_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_compile_options(nudora_warnings INTERFACE ${_nudora_sanitizers})
  target_link_options(nudora_warnings INTERFACE ${_nudora_sanitizers})
endif()

add_library(nudora_strict INTERFACE)
target_link_libraries(nudora_strict INTERFACE nudora_warnings)
target_compile_definitions(nudora_strict INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_STRICT_ITERATORS)
