/*
 * Manages a colour buffer of four bytes a pixel and an optional depth buffer of one float a pixel,
 * sized together in Reallocate. Empty pixels mean released: Data, Depth and Clear allocate again
 * through Create, while View gives a null pointer. A resize or release invalidates pointers from
 * Data.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <cstring>

namespace lumo::engine {

RenderTexture::RenderTexture(int width, int height, int depthBits, TextureFormat format)
    : Texture("RenderTexture", std::max(width, 1), std::max(height, 1)), m_depthBits(depthBits > 0 ? 24 : 0),
      m_format(format) {
    Reallocate();
}

void RenderTexture::SetWidth(int width) { SetSize(width, m_height); }
void RenderTexture::SetHeight(int height) { SetSize(m_width, height); }

void RenderTexture::SetSize(int width, int height) {
    // Clamped before the comparison, so asking a 1 x 5 texture for 0 x 5 keeps its pixels.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    Reallocate();
}

void RenderTexture::Reallocate() {
    // Widened before multiplying, so large sides cannot overflow an int.
    const size_t n = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    m_pixels.assign(n * 4, 0);
    if (m_depthBits) m_depth.assign(n, 1.0f);
    else m_depth.clear();
}

void RenderTexture::Create() {
    if (!IsCreated()) Reallocate();
}

void RenderTexture::Release() {
    m_pixels.clear();
    // clear alone keeps the capacity; this asks for the memory back.
    m_pixels.shrink_to_fit();
    m_depth.clear();
    m_depth.shrink_to_fit();
}

uint8_t* RenderTexture::Data() {
    Create();
    return m_pixels.data();
}

std::vector<float>& RenderTexture::Depth() {
    Create();
    return m_depth;
}

void RenderTexture::Clear(bool clearDepth, bool clearColor, const uint8_t rgba[4], float depth) {
    Create();
    if (clearColor) {
        uint8_t* p = m_pixels.data();
        const size_t n = m_pixels.size() / 4;
        // Four equal bytes, as in 0, 0, 0, 0, allow one memset; 255, 0, 0, 255 is copied pixel by
        // pixel.
        if (rgba[0] == rgba[1] && rgba[1] == rgba[2] && rgba[2] == rgba[3]) {
            std::memset(p, rgba[0], m_pixels.size());
        } else {
            for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, rgba, 4);
        }
    }
    if (clearDepth && m_depthBits) std::fill(m_depth.begin(), m_depth.end(), depth);
}

TexelView RenderTexture::View() const {
    return TexelView{m_pixels.empty() ? nullptr : m_pixels.data(), m_width, m_height, ChannelOrder{0, 1, 2, 3}, filterMode};
}

}  // namespace lumo::engine
