# Writes a C++ source file that holds a script as a raw string literal.
#   cmake -DINPUT=bridge.js -DOUTPUT=bridge_script_data.cc -DSYMBOL=kBridgeScriptText -P embed_script.cmake
file(READ "${INPUT}" content)
set(delimiter "bridgejs")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; edit the script, not this file.\n"
  "#include \"platform/shell/bridge_script.h\"\n\n"
  "namespace shell {\n\n"
  "const char* const ${SYMBOL} = R\"${delimiter}(${content})${delimiter}\";\n\n"
  "}  // namespace shell\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
