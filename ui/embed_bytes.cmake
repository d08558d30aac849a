# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DNAME=<identifier> -P embed_bytes.cmake
# Writes a C++ source that holds the bytes of INPUT as vokra_ui::embedded::NAME.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
"// Made at build time from ${source_name}; do not edit.\n"
"#include \"ui/embedded.hpp\"\n\n"
"namespace vokra_ui::embedded {\n\n"
"namespace {\n"
"alignas(4) const unsigned char bytes[] = {\n${bytes}\n};\n"
"}  // namespace\n\n"
"const std::span<const unsigned char> ${NAME}{bytes, sizeof bytes};\n\n"
"}  // namespace vokra_ui::embedded\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
