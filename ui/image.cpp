// Image frames, their GDI+ bitmaps, and raster decoding.
#include "image.h"

#include "gdiplusapi.h"
#include "skinlimits.h"

#include <webp/demux.h>

#include <algorithm>
#include <climits>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zui {
namespace {

// RGBA (straight alpha) to BGRA premultiplied.
void ToPremultipliedBgra(const uint8_t* rgba, size_t count, std::vector<uint8_t>& out) {
    // The output holds four bytes per pixel, and the caller passes the pixel count, so rgba must
    // hold at least count * 4 bytes.
    out.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = rgba + i * 4;
        uint8_t* d = out.data() + i * 4;
        const unsigned a = s[3];
        // Each colour channel is multiplied by alpha and divided by 255, with +127 rounding to
        // nearest, and red and blue trade places to give BGRA. Example: red 200 at alpha 128 gives
        // (200*128+127)/255 = 100.
        d[0] = static_cast<uint8_t>((s[2] * a + 127) / 255);
        d[1] = static_cast<uint8_t>((s[1] * a + 127) / 255);
        d[2] = static_cast<uint8_t>((s[0] * a + 127) / 255);
        // Alpha is kept as it is, so a fully transparent pixel comes out as four zero bytes.
        d[3] = static_cast<uint8_t>(a);
    }
}

// libwebp's animation decoder handles still and animated files alike and hands back the whole
// composed canvas for each frame, so every frame has the canvas size.
ImagePtr DecodeWebP(const std::vector<uint8_t>& bytes) {
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    // RGBA output lets the same premultiplying converter serve WebP, GIF and the stb formats.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return nullptr;
    WebPAnimInfo info;
    ImagePtr image;
    if (WebPAnimDecoderGetInfo(decoder, &info)) {
        image = std::make_shared<Image>(int(info.canvas_width), int(info.canvas_height));
        int previous = 0;
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        // The decoder's RGBA buffer is copied into the frame's own vector before the next GetNext
        // call.
        while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            ImageFrame frame;
            ToPremultipliedBgra(rgba, size_t(info.canvas_width) * info.canvas_height, frame.pixels);
            // Timestamps are cumulative end times in milliseconds, so the delay is the difference
            // from the previous one. Example: timestamps 100 and 250 give delays 100 and 150.
            frame.delayMs = timestamp - previous;
            previous = timestamp;
            image->Frames().push_back(std::move(frame));
        }
        // A file that yields no frames gives null, and the caller reports it as undecodable.
        if (image->Frames().empty()) image.reset();
    }
    // The decoder is deleted whether or not the info and frames were read.
    WebPAnimDecoderDelete(decoder);
    return image;
}

ImagePtr DecodeGif(const std::vector<uint8_t>& bytes) {
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    // stb returns every frame stacked in one buffer of frames * w * h * 4 bytes, plus an array of
    // per-frame delays.
    stbi_uc* pixels = stbi_load_gif_from_memory(bytes.data(), int(bytes.size()), &delays, &w, &h, &frames, &comp, 4);
    if (!pixels) return nullptr;
    auto image = std::make_shared<Image>(w, h);
    for (int i = 0; i < frames; ++i) {
        ImageFrame frame;
        // Frame i starts i * w * h * 4 bytes in. The size_t cast comes first so the product is not
        // computed in int.
        ToPremultipliedBgra(pixels + size_t(i) * w * h * 4, size_t(w) * h, frame.pixels);
        // A missing delay array, or a delay of zero or less, gives 100 ms.
        frame.delayMs = delays && delays[i] > 0 ? delays[i] : 100;
        image->Frames().push_back(std::move(frame));
    }
    stbi_image_free(pixels);
    // stb allocated the delay array itself, so its own free macro releases it.
    STBI_FREE(delays);
    return image;
}

// The frames of a GIF, counted from its blocks without decoding them.
uint64_t GifFrameCount(const std::vector<uint8_t>& b) {
    // Byte 10 is the packed field of the logical screen descriptor.
    size_t pos = 13;   // signature and logical screen descriptor
    if (b.size() < pos) return 0;
    // When the high bit is set, a global colour table of 3 * 2^(n+1) bytes follows, where n is the
    // low three bits. Example: n = 7 gives 3 << 8 = 768 bytes.
    if (b[10] & 0x80) pos += 3u << ((b[10] & 7) + 1);   // global colour table
    // Each sub-block is a length byte and that many bytes, and a zero byte ends the run. The
    // position may end past the data, and the outer loop's bound stops there.
    auto skipSubBlocks = [&b](size_t& at) {
        while (at < b.size() && b[at] != 0) at += 1u + b[at];
        ++at;   // the terminator
    };
    uint64_t frames = 0;
    while (pos < b.size()) {
        if (b[pos] == 0x21) {           // extension: label, then sub-blocks
            // This skips the 0x21 introducer and the label byte.
            pos += 2;
            skipSubBlocks(pos);
        } else if (b[pos] == 0x2C) {    // image: descriptor, local table, LZW size, sub-blocks
            // The image descriptor is 10 bytes, counting the 0x2C separator, and its packed byte
            // sits at offset 9.
            if (pos + 10 > b.size()) break;
            const uint8_t packed = b[pos + 9];
            pos += 10;
            if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
            // This is the LZW minimum code size byte that comes before the image data.
            pos += 1;
            skipSubBlocks(pos);
            // Every descriptor whose 10 bytes are present is counted, even when its data is cut
            // short.
            ++frames;
        } else {
            break;                      // trailer or damage: the decoder judges the rest
        }
    }
    return frames;
}

// The pixels a decode will hold (canvas x frames), read from the headers, checked
// before the decoder allocates: a small file may declare a canvas of any size.
bool WithinPixelLimit(const std::vector<uint8_t>& bytes, bool webp, bool gif, std::string& why) {
    uint64_t w = 0, h = 0, frames = 1;
    if (webp) {
        WebPData data{bytes.data(), bytes.size()};
        // The demuxer parses only the container's chunks, so the canvas and frame count are known
        // without decoding pixels.
        WebPDemuxer* demux = WebPDemux(&data);
        if (!demux) {
            why = "not a WebP image";
            return false;
        }
        w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
        h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
        frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
        WebPDemuxDelete(demux);
    } else {
        int iw = 0, ih = 0, comp = 0;
        // stb reads only the header dimensions here. A failure means no supported format matched,
        // and stb's reason is passed on.
        if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &iw, &ih, &comp)) {
            why = std::string("not an image: ") + stbi_failure_reason();
            return false;
        }
        w = uint64_t(iw);
        h = uint64_t(ih);
        // At least one frame is assumed, so a GIF whose blocks cannot be counted is still checked
        // as a still image.
        if (gif) frames = std::max<uint64_t>(GifFrameCount(bytes), 1);
    }
    const uint64_t canvas = w * h;   // each side fits 32 bits; frames are compared by division
    // frames * canvas > limit exactly when frames > floor(limit / canvas), so the product never
    // has to be formed. A zero canvas skips the division.
    if (canvas > limits::kMaxImagePixels || (canvas && frames > limits::kMaxImagePixels / canvas)) {
        why = std::to_string(w) + "x" + std::to_string(h);
        if (webp || gif) why += " x " + std::to_string(frames) + " frames";
        why += ", over the " + std::to_string(limits::kMaxImagePixels) + "-pixel limit";
        return false;
    }
    return true;
}

ImagePtr DecodeChecked(const std::vector<uint8_t>& bytes, std::string& why) {
    // stb takes lengths as int, so anything larger would be cut short by the int casts below.
    if (bytes.size() > size_t(INT_MAX)) {
        why = "file too large";
        return nullptr;
    }
    // WebP is "RIFF" at offset 0 and "WEBP" at offset 8. std::equal compares only the four
    // letters, not the literal's terminator.
    const bool webp = bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") &&
                      std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP");
    // GIF is recognised by its first three bytes, with at least six bytes present.
    const bool gif = !webp && bytes.size() >= 6 && std::equal(bytes.begin(), bytes.begin() + 3, "GIF");
    // The size check runs before any decoder allocates pixel memory.
    if (!WithinPixelLimit(bytes, webp, gif, why)) return nullptr;
    if (webp) return DecodeWebP(bytes);
    if (gif) return DecodeGif(bytes);
    int w = 0, h = 0, comp = 0;
    // PNG, JPEG and BMP go through stb, which is forced to four channels so the converter's layout
    // holds.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    if (!pixels) {
        why = std::string("cannot decode: ") + stbi_failure_reason();
        return nullptr;
    }
    auto image = std::make_shared<Image>(w, h);
    ImageFrame frame;
    ToPremultipliedBgra(pixels, size_t(w) * h, frame.pixels);
    // A still image has one frame, with delay 0.
    image->Frames().push_back(std::move(frame));
    stbi_image_free(pixels);
    return image;
}

} // namespace

// Each bitmap that was made is disposed. Slots never filled are null, and nothing is disposed when
// the GDI+ API cannot be had.
Image::~Image() {
    const GdiPlusApi* g = Gdip();
    for (Gdiplus::GpBitmap* b : bitmaps_) {
        if (b && g) g->GdipDisposeImage(b);
    }
}

Gdiplus::GpBitmap* Image::Bitmap(size_t frame) {
    if (frame >= frames_.size()) return nullptr;
    // Frames can be added after construction, so the bitmap slots grow to match, padded with null.
    if (bitmaps_.size() < frames_.size()) bitmaps_.resize(frames_.size(), nullptr);
    if (!bitmaps_[frame]) {
        const GdiPlusApi* g = Gdip();
        if (!g) return nullptr;
        // The stride is width * 4, and the bitmap is built over the frame's own pixel buffer, so
        // that buffer has to stay in place while the bitmap exists.
        g->GdipCreateBitmapFromScan0(width_, height_, width_ * 4, PixelFormat32bppPARGB,
                                     frames_[frame].pixels.data(), &bitmaps_[frame]);
    }
    return bitmaps_[frame];
}

uint32_t Image::Pixel(int x, int y) const {
    // Coordinates outside the image, or an image with no frames, give 0.
    if (frames_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = frames_[0].pixels.data() + (size_t(y) * width_ + x) * 4;
    // Bytes are stored B, G, R, A, so p[3] becomes the top byte and p[0] the bottom byte.
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

ImagePtr DecodeRaster(const std::vector<uint8_t>& bytes, std::string* why) {
    std::string reason;
    ImagePtr image = DecodeChecked(bytes, reason);
    // Some failures leave no reason, such as a WebP or GIF that yields nothing, and those get the
    // generic list of supported formats.
    if (!image && why) *why = reason.empty() ? "not a PNG, JPEG, BMP, GIF or WebP image" : reason;
    return image;
}

} // namespace zui
