// Texts the stand-in agent sends for the pages to show. The pages translate
// them by their English text, so each one is written through these helpers:
// the translation coverage test finds them here and asks the dictionaries
// for a Polish and an Italian entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace qv::sim {

// A plain English text the pages translate as it stands.
inline std::string pageText(std::string_view text) { return std::string(text); }
// A message record {"tpl", "args"}.
boost::json::object pageMsg(std::string_view tpl, boost::json::object args = {});
// A plural message record {"tpl", "other", "args"}; the count is args "n".
boost::json::object pagePlural(std::string_view one, std::string_view other, std::int64_t n,
                               boost::json::object args = {});
// The finished English text of a record, as the agent puts beside it.
std::string englishOf(const boost::json::value& record);

}  // namespace qv::sim
