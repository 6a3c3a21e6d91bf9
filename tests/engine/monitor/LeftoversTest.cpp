#include "engine/monitor/Leftovers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct LabelCase {
    std::vector<std::string> arguments;
    const char* fallback;
    const char* label;
};

TEST(LeftoverLabel, ReadsTheCommandLine) {
    const LabelCase cases[] = {
        {{"python3", "-m", "http.server", "8000"}, "python3", "http.server"},
        {{"node", "node_modules/.bin/../wrangler/bin/wrangler.js", "tail", "--format", "json"},
         "node",
         "wrangler tail"},
        {{"node", "node_modules/.bin/../wrangler/bin/wrangler.js", "tail", "venhold", "--format", "json"},
         "node",
         "wrangler tail"},
        {{"node", "/work/site/node_modules/.bin/vite", "dev"}, "node", "vite dev"},
        {{"node", "/work/app/node_modules/@scope/cli/bin/run.js", "start"}, "node", "@scope/cli start"},
        {{"node", "/work/app/node_modules/@scope"}, "node", "@scope"},
        {{"node", "/work/app/server.js", "--port", "3000"}, "node", "server 3000"},
        {{"ruby", "app.rb", "abcdefghijklmnopqrstuvwxyz1234"}, "ruby", "app"},
        {{"ruby", "app.rb", "abcdefghijklmnopqrstuvw"},
         "ruby",
         "app abcdefghijklmnopqrstuvw"},  // 23 characters
        {{"ruby", "app.rb", "./data", "serve"}, "ruby", "app serve"},
        {{"node", "--inspect", "-r", "ts-node/register", "index.ts"}, "node", "register index.ts"},
        {{"node", "/srv/.hidden"}, "node", ".hidden"},
        {{"node", "/srv/tool.test.js"}, "node", "tool.test"},
        {{"node", "/work/node_modules/.bin/"}, "node", "node"},
        {{"python3"}, "python3", "python3"},
        {{}, "python3", "python3"},
        {{"python3", "-m"}, "python3", "python3"},
        {{"python3", "-u", "-X", "dev"}, "python3", "dev"},
        {{"node", "--watch", "--inspect"}, "node", "node"},
    };
    for (const auto& c : cases) EXPECT_EQ(Leftovers::label(c.arguments, c.fallback), c.label) << c.label;
}

}  // namespace
}  // namespace kestrova
