#pragma once
// The names of the report and of the facts file beside it: the writer makes them and the
// readers and the store find them, so all take them from here.

namespace kadmar {

inline constexpr char16_t kReportFileName[] = u"Informations.txt";
inline constexpr char16_t kFactsFileName[] = u"Informations.facts.jsonl";
// The same name for the code that keeps paths in UTF-8.
inline constexpr char kFactsFileUtf8[] = "Informations.facts.jsonl";

}  // namespace kadmar
