/*
 * Decodes PNG and JPEG bytes into 8-bit RGBA and gives access to single pixels. Decode picks the
 * decoder by signature. Each decoder is split in two: an outer function owns the library structs
 * and buffers, and an inner one sets the jump point and makes the library calls, so that after an
 * error jump the outer one still cleans up. Rows arrive top first and are flipped once in Decode;
 * from then on y counts from the bottom. The constructor makes the buffer exactly width * height *
 * 4 bytes, which the pixel functions rely on.
 */
#include "engine/bundles/Texture2D.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <png.h>

#include "engine/render/Sampler.h"

namespace lumo::engine {
namespace {

// Bounds the decoded size too: 16384 * 16384 * 4 bytes is 1 GiB at most.
constexpr int kMaxSide = 16384;
// A progressive JPEG may hold any number of scans, each a pass over the whole
// picture; real encoders write a dozen.
constexpr int kMaxJpegScans = 500;

std::string TooLarge() { return "picture larger than " + std::to_string(kMaxSide) + " pixels a side"; }

// ---- PNG. libpng reports errors by longjmp: only plain data lives in the frames
// it jumps over, and the pixel buffer is made before the jump point.

struct PngInput {
    // Serves as both libpng's read source and its error slot, so it must outlive the png struct.
    // `at` never passes `size`.
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    char message[160] = {};
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    // Copied before the jump, since the text may sit in a stack frame that the jump discards.
    // libpng requires that its error handler does not return.
    std::snprintf(in->message, sizeof in->message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // Written as a subtraction because at + length could wrap round; at <= size keeps the
    // difference from going below zero.
    if (length > in->size - in->at) png_error(png, "the picture is cut short");
    std::memcpy(out, in->data + in->at, length);
    in->at += length;
}

// The libpng calls. No object with a destructor lives in this frame: a jump back
// here skips nothing. False with in.message on any error.
bool ReadPng(PngInput& in, png_structp png, png_infop info, std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows,
             png_uint_32& w, png_uint_32& h) {
    // Must precede every libpng call in this function that can fail, as PngError jumps here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &in, PngRead);
    // A larger header makes png_read_info fail, so the reason carries libpng's message and not
    // TooLarge().
    png_set_user_limits(png, kMaxSide, kMaxSide);
    // Text and profile chunks may inflate; none of them is worth more than this.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    // Every kind to 8-bit RGBA, without gamma or colour-space changes: the bytes as stored.
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Scales as well as unpacks: a 1-bit sample of 1 becomes 255.
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha where there is none by now; alpha from the picture or its tRNS chunk is
    // kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Asked for before png_read_update_info, so that png_read_image merges the passes of an
    // interlaced picture into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are spaced w * 4 bytes apart; any other row size would make libpng
    // write across rows or past the buffer.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected pixel layout");
    rgba.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    return true;
}

bool DecodePng(std::string_view payload, int& width, int& height, std::vector<uint8_t>& rgba, std::string& reason) {
    PngInput in{reinterpret_cast<const uint8_t*>(payload.data()), payload.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures: without png there is no info, and png_destroy_read_struct
    // accepts a null png.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reason = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows;
    png_uint_32 w = 0, h = 0;
    bool ok = ReadPng(in, png, info, rgba, rows, w, h);
    // Runs on success and failure alike. The message is still readable afterwards because it lives
    // in `in`.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        reason = std::string("picture does not decode: ") + in.message;
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// ---- JPEG. The same pattern: libjpeg's error exit jumps back here.

struct JpegErrors {
    // Must stay the first member: the callbacks get a pointer to it from cinfo->err and cast that
    // back to JpegErrors.
    jpeg_error_mgr pub;
    jpeg_progress_mgr progress{};
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void JpegError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg reports recoverable damage through this hook and carries on, so such a picture still
// decodes.
void JpegMessage(j_common_ptr, int) {}

// libjpeg calls this as it works through the data, which lets a picture be stopped in the middle
// of decoding: scan 501 ends it.
void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxJpegScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(errors->jump, 1);
    }
}

// The libjpeg calls, with nothing to destroy in this frame as for PNG. False with
// errors.message on any error; `tooLarge` when the header names a huge picture.
bool ReadJpeg(jpeg_decompress_struct& cinfo, JpegErrors& errors, std::string_view payload, std::vector<uint8_t>& rgba,
              bool& tooLarge) {
    // Set before jpeg_create_decompress, which can itself fail and jump.
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&cinfo);
    // Has to follow the create call, which clears the struct apart from its error pointer and
    // client data.
    cinfo.progress = &errors.progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned long>(payload.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Checked between the header and jpeg_start_decompress, before the pixel buffer is sized.
    if (cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide) {
        tooLarge = true;
        return false;
    }
    // Four-channel pictures are Adobe's inverted CMYK; the rest convert to RGBA in the library.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // Both output forms have four bytes a pixel, so one buffer layout serves both, and CMYK is
    // converted in place. The library turns YCCK into CMYK and sets alpha to 255 for RGBA.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const size_t w = cinfo.output_width, h = cinfo.output_height;
    rgba.resize(w * h * 4);
    while (cinfo.output_scanline < h) {
        JSAMPROW out = rgba.data() + static_cast<size_t>(cinfo.output_scanline) * w * 4;
        if (jpeg_read_scanlines(&cinfo, &out, 1) != 1) break;
        if (!cmyk) continue;
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = out + x * 4;
            const unsigned k = p[3];
            // Inverted values mean 255 is no ink, so each channel is colour times black over 255.
            // Adding 127 rounds to nearest: 200 with k 130 gives 26127 / 255 = 102, where plain
            // division gives 101. k is read before p[3] becomes alpha.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * k + 127) / 255);
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool DecodeJpeg(std::string_view payload, int& width, int& height, std::vector<uint8_t>& rgba, std::string& reason) {
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager and does nothing if
    // creation failed early.
    jpeg_decompress_struct cinfo{};
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegError;
    errors.pub.emit_message = JpegMessage;
    errors.progress.progress_monitor = JpegProgress;
    bool tooLarge = false;
    bool ok = ReadJpeg(cinfo, errors, payload, rgba, tooLarge);
    if (ok) {
        // Read before the struct is destroyed.
        width = static_cast<int>(cinfo.output_width);
        height = static_cast<int>(cinfo.output_height);
    }
    jpeg_destroy_decompress(&cinfo);
    // Tested first: a huge picture also makes `ok` false, but leaves errors.message empty.
    if (tooLarge)
        reason = TooLarge();
    else if (!ok)
        reason = std::string("picture does not decode: ") + errors.message;
    return ok;
}

// Zero for an empty or negative side, which would otherwise turn into a huge size_t. A 2 by 3
// picture takes 24 bytes.
size_t ByteCount(int width, int height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) * 4 : 0;
}

}  // namespace

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> pixels, TextureFormat format)
    : Texture(std::move(name), std::max(width, 0), std::max(height, 0)), m_format(format), m_pixels(std::move(pixels)) {
    // A buffer of the wrong size is replaced whole by zeros, not padded or cut. The constructor
    // without pixels relies on this by passing an empty vector.
    if (m_pixels.size() != ByteCount(m_width, m_height)) m_pixels.assign(ByteCount(m_width, m_height), 0);
}

Texture2D::Texture2D(std::string name, int width, int height, TextureFormat format)
    : Texture2D(std::move(name), width, height, {}, format) {}

// Swaps rows in place from both ends: with height 5, rows 0 and 4 and rows 1 and 3 change places
// and row 2 stays. A buffer too short for the size is left alone.
void Texture2D::FlipRows(std::vector<uint8_t>& pixels, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    if (pixels.size() < row * static_cast<size_t>(height)) return;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + static_cast<ptrdiff_t>(row * top),
                         pixels.begin() + static_cast<ptrdiff_t>(row * (top + 1)),
                         pixels.begin() + static_cast<ptrdiff_t>(row * bottom));
}

const std::vector<uint8_t>& Texture2D::ReadPixels() const {
    if (!m_readable) throw std::runtime_error("texture '" + Name() + "' is not readable");
    return m_pixels;
}

std::unique_ptr<Texture2D> Texture2D::Decode(std::string name, std::string_view payload, std::string& reason) {
    if (payload.empty()) {
        reason = "empty picture";
        return nullptr;
    }
    // Only PNG and JPEG are pictures here, told by their signatures.
    const bool png = payload.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8));
    const bool jpeg = payload.starts_with(std::string_view("\xff\xd8\xff", 3));
    if (!png && !jpeg) {
        reason = "not a PNG or JPEG picture";
        return nullptr;
    }
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!(png ? DecodePng(payload, width, height, rgba, reason) : DecodeJpeg(payload, width, height, rgba, reason)))
        return nullptr;
    // Decoders give the top row first; textures keep the bottom row first.
    FlipRows(rgba, width, height);
    return std::make_unique<Texture2D>(std::move(name), width, height, std::move(rgba));
}

Color Texture2D::GetPixel(int x, int y) const {
    // Also protects the clamps below: with a side of 0 the upper bound would be -1, under the
    // lower one, which is undefined.
    if (m_pixels.empty()) return Color{0, 0, 0, 0};
    // Reading outside gives the nearest edge pixel, so x = -3 reads column 0; SetPixel ignores
    // such coordinates.
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. The channel order then says
    // which of its four bytes holds which colour.
    const uint8_t* p = m_pixels.data() + (static_cast<size_t>(y) * m_width + x) * 4;
    const ChannelOrder o = OrderOf(m_format);
    return Color{p[o.r] / 255.0f, p[o.g] / 255.0f, p[o.b] / 255.0f, p[o.a] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color c) {
    // Covers the empty texture too, as no coordinate is below a side of 0.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* p = m_pixels.data() + (static_cast<size_t>(y) * m_width + x) * 4;
    const ChannelOrder o = OrderOf(m_format);
    p[o.r] = ToByte(c.r);
    p[o.g] = ToByte(c.g);
    p[o.b] = ToByte(c.b);
    p[o.a] = ToByte(c.a);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    float c[4];
    Sample(View(), u, v, c);
    return Color{c[0], c[1], c[2], c[3]};
}

std::unique_ptr<Texture2D> Texture2D::Clone(std::string name) const {
    // The pixels are passed by copy, so later edits to one texture do not show in the other.
    auto copy = std::make_unique<Texture2D>(std::move(name), m_width, m_height, m_pixels, m_format);
    copy->filterMode = filterMode;
    return copy;
}

// Holds a bare pointer into m_pixels, so a view must not outlive the texture or a reallocation of
// its buffer.
TexelView Texture2D::View() const {
    return TexelView{m_pixels.data(), m_width, m_height, OrderOf(m_format), filterMode};
}

}  // namespace lumo::engine
