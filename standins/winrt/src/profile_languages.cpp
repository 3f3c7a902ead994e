/*
 * Picks the recognition language by walking the user's tags in order of preference and taking the
 * first that has both a known code and a data file on disk. Settings and files are looked up on
 * each call, so a change takes effect at the next one.
 */
#include "profile_languages.h"

#include <windows.h>
#include <winutil/utf8.h>

#include "settings.h"

#include <cstring>
#include <string>
#include <vector>

namespace winrt_standin {
namespace {

constexpr wchar_t kDefaultTessdata[] = L"Z:\\usr\\share\\tesseract-ocr\\5\\tessdata\\";

// A language's primary subtag and Tesseract's code for it.
struct LanguageCode {
  const wchar_t* primary;
  const char* tesseract;
};
constexpr LanguageCode kLanguageCodes[] = {
    {L"en", "eng"}, {L"ru", "rus"}, {L"el", "ell"}, {L"de", "deu"},
    {L"fr", "fra"}, {L"es", "spa"}, {L"it", "ita"}, {L"pt", "por"},
    {L"nl", "nld"}, {L"pl", "pol"}, {L"uk", "ukr"}, {L"cs", "ces"},
    {L"sv", "swe"}, {L"ja", "jpn"}, {L"ko", "kor"}, {L"zh", "chi_sim"},
};

std::vector<std::wstring> UserLanguages() {
  std::wstring list;
  // The locale stands in only when the setting cannot be read. A value that is present but empty
  // yields no tags, and so no language.
  if (!ReadSetting(L"Languages", &list)) {
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0) list = locale;
  }
  std::vector<std::wstring> tags;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    // Skips empty pieces: "en;;ru" gives "en" and "ru".
    if (end > start) tags.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return tags;
}

const char* TesseractCode(const std::wstring& tag) {
  // Without a hyphen, find gives npos and the whole tag is kept. "pt-BR" becomes "pt" and maps to
  // "por".
  const std::wstring primary = tag.substr(0, tag.find(L'-'));
  for (const auto& code : kLanguageCodes) {
    if (_wcsicmp(primary.c_str(), code.primary) == 0) return code.tesseract;
  }
  return nullptr;
}

}  // namespace

bool FindProfileLanguage(RecognitionLanguage* language) {
  std::wstring folder;
  if (!ReadSetting(L"TessdataPath", &folder) || folder.empty()) folder = kDefaultTessdata;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  for (const std::wstring& tag : UserLanguages()) {
    const char* code = TesseractCode(tag);
    if (code == nullptr) continue;
    const std::wstring data_file =
        folder + std::wstring(code, code + std::strlen(code)) + L".traineddata";
    if (::GetFileAttributesW(data_file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // Written only on a match; when the search fails, the caller's struct is left as it was.
    language->tesseract_code = code;
    language->tessdata_folder = winutil::Utf16ToUtf8(folder);
    return true;
  }
  return false;
}

}  // namespace winrt_standin
