#include "platform/capture.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace corvane::platform {

Image downscale(const Image& image, int width) {
  if (width <= 0 || image.Width <= width) return image;
  Image out;
  out.Width = width;
  out.Height = static_cast<int>(static_cast<std::int64_t>(width) * image.Height / image.Width);
  out.RGBA.resize(static_cast<std::size_t>(out.Width) * out.Height * 4);
  for (int y = 0; y < out.Height; ++y) {
    int sy = static_cast<int>(static_cast<std::int64_t>(y) * image.Height / out.Height);
    for (int x = 0; x < out.Width; ++x) {
      int sx = static_cast<int>(static_cast<std::int64_t>(x) * image.Width / width);
      const auto* from = &image.RGBA[(static_cast<std::size_t>(sy) * image.Width + sx) * 4];
      auto* to = &out.RGBA[(static_cast<std::size_t>(y) * out.Width + x) * 4];
      std::copy(from, from + 4, to);
    }
  }
  return out;
}

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.RGBA.size() != static_cast<std::size_t>(image.Width) * image.Height * 4)
    return fail("jpeg: not an image");
  std::vector<std::uint8_t> out;
  auto sink = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    static_cast<std::vector<std::uint8_t>*>(context)->insert(static_cast<std::vector<std::uint8_t>*>(context)->end(),
                                                             bytes, bytes + size);
  };
  if (!stbi_write_jpg_to_func(sink, &out, image.Width, image.Height, 4, image.RGBA.data(), quality))
    return fail("jpeg: encoding failed");
  return out;
}

Result<Image> readImageFile(const std::filesystem::path& path) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
  if (!pixels) return fail("can't read the image " + path.string());
  Image image;
  image.Width = w;
  image.Height = h;
  image.RGBA.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return image;
}

Result<void> writePngFile(const std::filesystem::path& path, const Image& image) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.RGBA.size() != static_cast<std::size_t>(image.Width) * image.Height * 4)
    return fail("png: not an image");
  if (!stbi_write_png(path.string().c_str(), image.Width, image.Height, 4, image.RGBA.data(), image.Width * 4))
    return fail("can't write the image " + path.string());
  return {};
}

}  // namespace corvane::platform
