// Checks on picture files that the image decoder does not make itself, run before it sees the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// False for a JPEG file with a Huffman table of more than 256 codes: the decoder writes such a table past
// the end of its arrays. Files of other formats, and JPEG files whose tables fit, give true.
bool JpegHuffmanTablesFit(const uint8_t* bytes, size_t size);

// False for a PNG file with a chunk, before its end chunk, that claims more bytes than the file holds: the
// decoder would first make room for the whole claim, gigabytes for a few hundred bytes of file. Files of
// other formats give true.
bool PngChunksFit(const uint8_t* bytes, size_t size);

// False for a binary PGM or PPM file whose width, height or largest value has more digits than an int holds
// (the decoder's sum overflows), or of two bytes a sample (largest value above 255), which the decoder
// converts past the end of its buffer. Files of other formats give true.
bool PnmHeaderFits(const uint8_t* bytes, size_t size);

// Takes the image-data chunks of length 0 out of a PNG file in memory (the decoder hands an empty first one
// to memcpy with no buffer). They carry no data and the decoder reads no chunk checksums, so the picture is
// the same. The new size is returned; other files keep theirs.
size_t DropEmptyPngData(uint8_t* bytes, size_t size);
