// TIFF pages decoded by the Windows Imaging Component.

#include "pictures/tiff/TiffDecoder.h"

#include <wincodec.h>
#include <windows.h>

#include "pictures/PictureLimits.h"

namespace quorbel {

namespace {

// Owns one COM interface pointer.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** out() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM for the calling thread, for as long as the decode runs. A thread that has COM already
// (Qt's own, in another apartment kind) keeps it: the imaging component works in either.
class ComScope {
public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

bool canBeTransparent(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
    ComPtr<IWICComponentInfo> info;
    if (FAILED(factory->CreateComponentInfo(format, info.out())))
        return true;
    ComPtr<IWICPixelFormatInfo2> pixels;
    if (FAILED(info->QueryInterface(IID_PPV_ARGS(pixels.out()))))
        return true;
    BOOL transparent = TRUE;
    return FAILED(pixels->SupportsTransparency(&transparent)) || transparent;
}

} // namespace

QImage tiff_decoder::decodeFirstPage(const QByteArray& data) {
    if (data.isEmpty() || static_cast<quint64>(data.size()) > MAXDWORD)
        return {};
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.out()))))
        return {};
    // The stream reads the bytes in place; the component only reads them.
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(
            reinterpret_cast<BYTE*>(const_cast<char*>(data.constData())),
            static_cast<DWORD>(data.size()))))
        return {};
    // The TIFF decoder itself: a file of another format under a TIFF name is no TIFF image.
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoder(GUID_ContainerFormatTiff, nullptr, decoder.out())) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
        return {};
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.out())))
        return {};
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > INT_MAX ||
        height > INT_MAX || !fitsAllocationLimit(width, height, 4) ||
        FAILED(frame->GetPixelFormat(&format)))
        return {};
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return {};
    // 32bppBGRA in memory is Qt's ARGB32 on a little-endian machine.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull() ||
        FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(image.bytesPerLine()),
                                     static_cast<UINT>(image.sizeInBytes()), image.bits())))
        return {};
    // An opaque pixel format came out with alpha 255 everywhere, which is what RGB32 holds.
    if (!canBeTransparent(factory.get(), format))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace quorbel
