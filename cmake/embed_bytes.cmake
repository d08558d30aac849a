# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DNAMESPACE=<ns> -DNAME=<identifier> -P embed_bytes.cmake
# Writes a C++ source defining `const std::span<const unsigned char> NAMESPACE::NAME` that holds
# the bytes of INPUT, so that a file is built into the program. Use vokra_daxel_embed() below.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" bytes "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.partial"
"// Made at build time from ${source_name}; do not edit.\n"
"#include <span>\n\n"
"namespace ${NAMESPACE} {\n\n"
"namespace {\n"
"alignas(4) const unsigned char bytes[] = {\n${bytes}\n};\n"
"}  // namespace\n\n"
"extern const std::span<const unsigned char> ${NAME};\n"
"const std::span<const unsigned char> ${NAME}{bytes, sizeof bytes};\n\n"
"}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
