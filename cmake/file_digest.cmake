# cmake -DINPUT=<file> -DOUTPUT=<file> -P file_digest.cmake
# Writes the SHA-256 of INPUT as 64 lower-case hex digits (no newline), for
# executables that must recognise a file they ship beside them.
file(SHA256 "${INPUT}" digest)
file(WRITE "${OUTPUT}.new" "${digest}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
