#pragma once

#include "platform/Clipboard.h"
#include "platform/Graphic.h"

#include <string>
#include <vector>

// The picture container's registries: which graphic class takes a clipboard format, and which one loads and
// saves files of an extension. Filled once at start-up, read by the application.
class TPicture {
public:
    struct TFileFormat {
        std::string Extension; // without the point, as registered
        std::string Description;
        TGraphicClass GraphicClass;
    };
    struct TClipboardFormatEntry {
        TClipboardFormat Format;
        TGraphicClass GraphicClass;
    };

    // Registering a format or extension again replaces the earlier class and keeps its place.
    static void RegisterClipboardFormat(TClipboardFormat AFormat, const TGraphicClass& AGraphicClass);
    static void RegisterFileFormat(const std::string& AExtension, const std::string& ADescription,
                                   const TGraphicClass& AGraphicClass);

    static const std::vector<TClipboardFormatEntry>& ClipboardFormats();
    static const std::vector<TFileFormat>& FileFormats();
    static bool SupportsClipboardFormat(TClipboardFormat AFormat);
    // The class registered for a format, or none.
    static const TGraphicClass* ClipboardFormatClass(TClipboardFormat AFormat);
    // The format registered for an extension (with or without its point, any case), or none.
    static const TFileFormat* FileFormatForExtension(const std::string& AExtension);
};
