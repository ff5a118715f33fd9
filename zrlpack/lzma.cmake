# The LZMA SDK's C sources zrlpack needs, compiled from Debian's 7zip package.
# Z7_ST: single-threaded coders; zrlpack runs one encoder per thread itself.
set(lzma_sources LzmaEnc LzFind Alloc Bra86 Bra CpuArch 7zCrc 7zCrcOpt
                 LzmaDec 7zArcIn 7zDec 7zStream 7zBuf Lzma2Dec Bcj2 Delta BraIA64)
list(TRANSFORM lzma_sources PREPEND "${ZRL_7ZIP_SOURCE_DIR}/")
list(TRANSFORM lzma_sources APPEND ".c")
add_library(zrlpack_lzma STATIC ${lzma_sources})
target_include_directories(zrlpack_lzma SYSTEM PUBLIC "${ZRL_7ZIP_SOURCE_DIR}")
target_compile_definitions(zrlpack_lzma PUBLIC Z7_ST)
target_compile_options(zrlpack_lzma PRIVATE -w)
