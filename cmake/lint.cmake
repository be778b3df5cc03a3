# The static checks as tests (the preset lint): clang-tidy on the library and
# the program, through this build's compile commands; cppcheck on them (it
# does not know vector types and takes a chunk's size for 1; the routine takes
# nothing from the C++ library, its algorithms included); and the formatting
# of every source file.
file(GLOB program_sources RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/*.cpp)
set(globs "")
foreach(folder include src tests bench fuzz)
  list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.c
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE all_sources RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${globs})
add_test(NAME clang_tidy COMMAND clang-tidy --quiet -p ${PROJECT_BINARY_DIR} ${program_sources})
add_test(NAME cppcheck COMMAND cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability
  --inline-suppr --std=c++20 --suppress=missingIncludeSystem --suppress=moduloofone:src/bmove/copy.h
  --suppress=useStlAlgorithm:src/bmove/* -I include -I src src)
add_test(NAME clang_format COMMAND clang-format --dry-run --Werror ${all_sources})
set_tests_properties(clang_tidy cppcheck clang_format PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
# cmake --build build-lint --target format: formats them.
add_custom_target(format COMMAND clang-format -i ${all_sources} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
