/*
 * Gives TGraphic its default behaviour on top of its abstract stream operations. Form data,
 * comparison and file loading and saving all go through LoadFromStream and SaveToStream. Changed
 * is where the graphic is marked modified.
 */
#include "platform/Graphic.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <algorithm>
#include <typeinfo>

void TGraphic::AssignTo(TPersistent& Dest) const {
    TPersistent::AssignTo(Dest);
}

void TGraphic::DefineProperties(TFiler& Filer) {
    // An empty graphic reports no data, so its property is not written.
    Filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !GetEmpty());
}

void TGraphic::Assign(const TPersistent* Source) {
    TPersistent::Assign(Source);
}

bool TGraphic::Equals(TGraphic* Graphic) {
    // typeid matches exact classes only, so a descendant never equals its base.
    if (Graphic == nullptr || typeid(*Graphic) != typeid(*this)) return false;
    // Two empty graphics are equal; an empty and a non-empty one are not.
    if (GetEmpty() || Graphic->GetEmpty()) return GetEmpty() && Graphic->GetEmpty();
    TMemoryStream mine, theirs;
    WriteData(mine);
    Graphic->WriteData(theirs);
    return std::ranges::equal(mine.Bytes(), theirs.Bytes());
}

void TGraphic::ReadData(TStream& Stream) {
    LoadFromStream(Stream);
}

void TGraphic::WriteData(TStream& Stream) {
    SaveToStream(Stream);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
    SaveFileReplacing(FileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGraphic::Changed() {
    // The flag is set before the handler runs, so OnChange already sees Modified() true.
    FModified = true;
    if (OnChange) OnChange(*this);
}
