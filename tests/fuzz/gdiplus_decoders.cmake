# The image decoders (PNG, JPEG, GIF, BMP) behind Bitmap(IStream*), with frame stepping and a lock.
korvelin_fuzz(fuzz_gdiplus_decoders SOURCE ${CMAKE_CURRENT_LIST_DIR}/GdiplusDecodersFuzz.cpp LIBS gdiplus com)
