#pragma once

#include "platform/Clipboard.h"
#include "platform/Persistent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TCanvas;
class TStream;
struct TRect;

// What form streaming offers a graphic's DefineProperties: one named binary property with its reader and
// writer, written only when it has data.
class TFiler {
public:
    virtual ~TFiler() = default;
    virtual void DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                                      const std::function<void(TStream&)>& WriteData, bool HasData) = 0;
};

// The class library's graphic: a picture that draws itself on a canvas, loads and saves itself through
// streams, files and the clipboard, and tells its owner when it changed. Used on the one GUI thread only.
class TGraphic : public TPersistent {
    // The nineteen graphic operations come first, in the class library's order; AssignTo stays protected, as
    // in TPersistent.
protected:
    void AssignTo(TPersistent& Dest) const override;

public:
    // Defines the binary property "Data", read by ReadData and written by WriteData.
    virtual void DefineProperties(TFiler& Filer);
    // Takes the values of Source; the base hands over to Source's AssignTo, which fails with EConvertError
    // "Cannot assign a %s to a %s".
    void Assign(const TPersistent* Source) override;
    // The virtual constructor: a new graphic of this graphic's class, as its constructor leaves it.
    virtual std::unique_ptr<TGraphic> Create() const = 0;
    virtual void Draw(TCanvas& ACanvas, const TRect& Rect) = 0;
    // True for a graphic of the same class whose saved data are the same, or when both are empty.
    virtual bool Equals(TGraphic* Graphic);
    virtual bool GetEmpty() = 0;
    virtual std::int32_t GetHeight() = 0;
    virtual std::int32_t GetWidth() = 0;
    // LoadFromStream, unless a class reads its form data otherwise.
    virtual void ReadData(TStream& Stream);
    virtual void SetHeight(std::int32_t Value) = 0;
    virtual void SetWidth(std::int32_t Value) = 0;
    // SaveToStream, unless a class writes its form data otherwise.
    virtual void WriteData(TStream& Stream);
    virtual void LoadFromFile(const std::string& FileName);
    // Writes beside the file and replaces it only when all was written.
    virtual void SaveToFile(const std::string& FileName);
    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) = 0;
    virtual void LoadFromClipboardFormat(TClipboardFormat AFormat, const TClipboardData& AData,
                                         const TClipboardPalette& APalette) = 0;
    virtual void SaveToClipboardFormat(TClipboardFormat& AFormat, TClipboardData& AData,
                                       TClipboardPalette& APalette) = 0;

    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    std::string_view ClassName() const override { return "TGraphic"; }

    // Called after every change signal; the graphic does not own what it calls.
    std::function<void(TGraphic&)> OnChange;

protected:
    TGraphic() = default;
    // The change signal: marks the graphic modified and fires OnChange.
    void Changed();

private:
    bool FModified = false;
};

// A graphic class as the registries know it: its name and how to make an empty one.
struct TGraphicClass {
    std::string Name;
    std::function<std::unique_ptr<TGraphic>()> New;
};

template <class T> TGraphicClass GraphicClassOf() {
    return {std::string(T().ClassName()), [] { return std::unique_ptr<TGraphic>(new T()); }};
}

// Moves the graphic Owned holds into a pointer of class T when it is a T (descendants included); otherwise
// returns null and Owned keeps it.
template <class T, class U> std::unique_ptr<T> OwnedCast(std::unique_ptr<U>& Owned) {
    T* cast = dynamic_cast<T*>(Owned.get());
    if (!cast) return nullptr;
    static_cast<void>(Owned.release());
    return std::unique_ptr<T>(cast);
}
