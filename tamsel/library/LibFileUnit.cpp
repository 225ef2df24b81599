/*
 * Gives the library classes their default behaviour. Every TLibFile operation throws
 * EAbstractError, while TLibInternalDirFile implements the directory operations over its in-memory
 * Entries list. Lookups go through IndexOf, a linear case-insensitive scan that returns the first
 * match, and Exists, GetEntryInfo and Rename build on it. File loading and saving reduce to the
 * stream operations that concrete classes override: LoadFromFile opens a read stream for
 * LoadFromStream, and SaveToFile hands SaveToStream to SaveFileReplacing.
 */
#include "library/LibFileUnit.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <filesystem>

// Accepts descendants too, so GetEntryInfo can copy a wad entry into a plain description; only the
// three base fields are taken.
void TLibFileEntryInfo::Assign(const TPersistent* source) {
    if (const auto* info = dynamic_cast<const TLibFileEntryInfo*>(source)) {
        Id = info->Id;
        Size = info->Size;
        EntryType = info->EntryType;
        return;
    }
    TPersistent::Assign(source);
}

std::unique_ptr<TStringList> TLibFile::GetIdList() {
    throw EAbstractError();
}
std::unique_ptr<TLibFileEntryInfoList> TLibFile::GetEntryInfoList() {
    throw EAbstractError();
}
std::unique_ptr<TLibFileEntryInfo> TLibFile::GetEntryInfo(const std::string&) {
    throw EAbstractError();
}
bool TLibFile::Exists(const std::string&) {
    throw EAbstractError();
}
TMemoryStream* TLibFile::GetStream(const std::string&) {
    throw EAbstractError();
}
void TLibFile::ExportToStream(const std::string&, TStream&) {
    throw EAbstractError();
}
void TLibFile::Remove(const std::string&) {
    throw EAbstractError();
}
void TLibFile::Add(std::string&, std::int32_t, std::unique_ptr<TMemoryStream>&) {
    throw EAbstractError();
}
void TLibFile::Replace(const std::string&, std::int32_t, std::unique_ptr<TMemoryStream>&) {
    throw EAbstractError();
}
void TLibFile::Rename(const std::string&, std::string&) {
    throw EAbstractError();
}
void TLibFile::SaveAs(const std::string&) {
    throw EAbstractError();
}
void TLibFile::LoadFromFile(const std::string&) {
    throw EAbstractError();
}
void TLibFile::LoadFromStream(TStream&) {
    throw EAbstractError();
}
void TLibFile::SaveToFile(const std::string&) {
    throw EAbstractError();
}
void TLibFile::SaveToStream(TStream&) {
    throw EAbstractError();
}

// Linear scan returning the first match, so if two entries share an id, differing only in case,
// the later one cannot be reached by id.
std::ptrdiff_t TLibInternalDirFile::IndexOf(const std::string& id) const {
    for (std::size_t i = 0; i < Entries.Count(); ++i)
        if (SameText(Entries[i]->Id, id)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

bool TLibInternalDirFile::Exists(const std::string& id) {
    return IndexOf(id) >= 0;
}

// Example: "my long texture name" (20 characters) is cut to "my long texture " and then becomes
// "my_long_texture_".
void TLibInternalDirFile::NormalizeId(std::string& id) {
    if (id.empty()) id = "Unnamed";
    if (id.size() > 16) id.resize(16);
    std::replace(id.begin(), id.end(), ' ', '_');
}

std::unique_ptr<TStringList> TLibInternalDirFile::GetIdList() {
    auto list = std::make_unique<TStringList>();
    for (std::size_t i = 0; i < Entries.Count(); ++i)
        list->Add(Entries[i]->Id);
    return list;
}

std::unique_ptr<TLibFileEntryInfo> TLibInternalDirFile::GetEntryInfo(const std::string& id) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0) return nullptr;
    auto info = std::make_unique<TLibFileEntryInfo>();
    // Entries holds descendants, but only id, size and type reach this plain copy.
    info->Assign(Entries[static_cast<std::size_t>(index)]);
    return info;
}

std::unique_ptr<TLibFileEntryInfoList> TLibInternalDirFile::GetEntryInfoList() {
    return CopyEntries<TLibFileEntryInfo>();
}

void TLibInternalDirFile::Rename(const std::string& id, std::string& newId) {
    // The old id is checked before newId is normalised, and the caller's newId stays normalised
    // even when the duplicate check below throws.
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0)
        throw Exception("TLibInternalDirFile.Rename error : File does not contain an entry with id : " + id);
    NormalizeId(newId);
    // The check uses the normalised id, so "a b" collides with an existing "A_B".
    if (Exists(newId))
        throw Exception("TLibInternalDirFile.Rename error : File already contain an entry with id : " +
                        newId);
    Entries[static_cast<std::size_t>(index)]->Id = newId;
}

void TLibInternalDirFile::LoadFromFile(const std::string& fileName) {
    // The error_code overloads keep filesystem errors from throwing; a path that cannot be
    // examined, or a directory, is reported as not found.
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec) || std::filesystem::is_directory(fileName, ec))
        throw Exception("TLibInternalDirFile.LoadFromFile error : File not found \n\r" + fileName);
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TLibInternalDirFile::SaveToFile(const std::string& fileName) {
    SaveFileReplacing(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TLibInternalDirFile::Clear() {
    Entries.FreeItems();
}
