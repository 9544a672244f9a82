// What agents write reaches the notification body as text, never as markup.
#include <gtest/gtest.h>

#include "desktop/notifier.h"

namespace qv::desktop {
namespace {

TEST(NotifyMarkup, EscapesEverythingMarkupReads) {
  const std::pair<const char*, const char*> cases[] = {
      {"db1 stopped answering", "db1 stopped answering"},
      {"<b>x</b> & 'y' \"z\"", "&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39; &quot;z&quot;"},
      {"&amp;", "&amp;amp;"},
      {"line\nnext $(id)", "line\nnext $(id)"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(escapeMarkup(in), want) << in;
}

}  // namespace
}  // namespace qv::desktop
