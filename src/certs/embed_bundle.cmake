# Script mode: writes OUT, a C++ source holding the PEM bundle IN as bytes, and certs::Bundle.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.new
  "// Generated from assets/certs/ca-bundle.pem by embed_bundle.cmake; do not edit.\n"
  "#include \"certs/certs.h\"\n\nnamespace certs {\nnamespace {\n"
  "const unsigned char kBundle[] = {${bytes}};\n"
  "}  // namespace\n\n"
  "std::string_view Bundle() { return std::string_view(reinterpret_cast<const char*>(kBundle), sizeof kBundle); }\n\n"
  "}  // namespace certs\n")
file(RENAME ${OUT}.new ${OUT})
