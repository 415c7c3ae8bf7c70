// The splash image's decoding (see splash_image.h).
#include "window/splash_image.h"

#include <windows.h>
#include <wincodec.h>

#include "base/own_resource.h"
#include "format/launcher_settings.h"
#include "window/user_calls.h"

namespace launcher {

namespace {
// Takes the pointer by reference so the caller's own variable becomes null; a null one is skipped,
// which lets the cleanup below run after a partly built chain.
template <typename T>
void release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Both outputs are written even when the result is false: no resource, or bytes that splashKind
// does not recognize.
bool splashBytes(const unsigned char** bytes, DWORD* size) {
  const OwnResource resource = ownResource(format::kSettingsResourceType, format::kSplashResourceId);
  *bytes = resource.bytes;
  *size = resource.size;
  return *bytes != nullptr && format::splashKind(*bytes, *size) != format::SplashKind::kNone;
}

// Blends straight-alpha BGRA over `face` (0x00BBGGRR, a system color).
void layOver(std::uint32_t* pixels, std::size_t count, COLORREF face) {
  const std::uint32_t fr = GetRValue(face), fg = GetGValue(face), fb = GetBValue(face);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    const std::uint32_t a = p >> 24;
    // Each channel is weighted by alpha: value 255 at alpha 128 over a face of 240 gives (32640 +
    // 30480) / 255 = 247.
    const std::uint32_t b = ((p & 0xff) * a + fb * (255 - a)) / 255;
    const std::uint32_t g = (((p >> 8) & 0xff) * a + fg * (255 - a)) / 255;
    const std::uint32_t r = (((p >> 16) & 0xff) * a + fr * (255 - a)) / 255;
    // The top byte ends up zero, so a second pass over the same pixels would read them as fully
    // transparent and leave only the face color.
    pixels[i] = b | g << 8 | r << 16;
  }
}
}  // namespace

bool loadSplashImage(const UserCalls* u, int maxWidth, int maxHeight, SplashPixels* out) {
  const unsigned char* bytes = nullptr;
  DWORD size = 0;
  if (u == nullptr || u->coCreateInstance == nullptr || maxWidth <= 0 || maxHeight <= 0 ||
      !splashBytes(&bytes, &size)) {
    return false;
  }
  u->coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  IWICBitmapScaler* scaler = nullptr;
  UINT width = 0, height = 0;
  bool ok = SUCCEEDED(u->coCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
            SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), size)) &&
            SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&width, &height)) && width != 0 && height != 0;
  if (ok) {
    // Scaled down, keeping the proportions, to fit the room.
    double scale = 1.0;
    if (width > static_cast<UINT>(maxWidth)) scale = static_cast<double>(maxWidth) / width;
    if (height * scale > maxHeight) scale = static_cast<double>(maxHeight) / height;
    out->width = static_cast<int>(width * scale);
    out->height = static_cast<int>(height * scale);
    if (out->width < 1) out->width = 1;
    if (out->height < 1) out->height = 1;
    const std::size_t count = static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height);
    out->pixels = static_cast<std::uint32_t*>(HeapAlloc(GetProcessHeap(), 0, count * 4));
    ok = out->pixels != nullptr && SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
         SUCCEEDED(scaler->Initialize(converter, static_cast<UINT>(out->width), static_cast<UINT>(out->height),
                                      WICBitmapInterpolationModeFant)) &&
         SUCCEEDED(scaler->CopyPixels(nullptr, static_cast<UINT>(out->width) * 4, static_cast<UINT>(count * 4),
                                      reinterpret_cast<BYTE*>(out->pixels)));
    if (ok) layOver(out->pixels, count, u->getSysColor(COLOR_BTNFACE));
  }
  release(scaler);
  release(converter);
  release(frame);
  release(decoder);
  release(stream);
  release(factory);
  if (!ok && out->pixels != nullptr) {
    HeapFree(GetProcessHeap(), 0, out->pixels);
    out->pixels = nullptr;
  }
  return ok;
}

}  // namespace launcher
