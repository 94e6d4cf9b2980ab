# Shared compiler settings for every target of the project.
function(plinx_compile_settings target)
  # Draws must be bit-identical across builds: no fused multiply-add contraction and no
  # value-changing reassociation, whatever the compiler's defaults are.
  if(MSVC)
    # For a Windows user's own build from the sdist (the release wheels are built with clang).
    # /fp:strict, since /fp:precise let older compilers contract; /utf-8, since the sources
    # hold the Japanese docs of the class and its method.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8 /fp:strict)
    if(PLINX_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wold-style-cast)
  if(PLINX_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()
