// grivex_host words: a text element split into one part per word, each
// part's word and path ends printed in visual order; and a split element
// converted at every document version.
#include "host_command_test.h"

namespace grivex_host_test {
namespace {

using WordsCommandTest = HostCommandTest;

const char* const kElement =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextElement "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
    "xsi:type=\"k:TextElement\"><Text>Old harbour \xD7\xA0\xD7\x9E\xD7\x9C \xD7\x99\xD7\xA9\xD7\x9F</Text>"
    "<TextGeometry xsi:type=\"k:Point\"><X>200</X><Y>300</Y></TextGeometry></TextElement>\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(WordsCommandTest, PrintsEachPartsWordInVisualOrder) {
    HostRun run = Host({"words", Put("element.xml", kElement).string()});
    ASSERT_EQ(0, run.exit) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(4u, lines.size()) << run.out;
    // The right-to-left words come in visual order: the second one first.
    const char* words[] = {"Old", "harbour", "\xD7\x99\xD7\xA9\xD7\x9F", "\xD7\xA0\xD7\x9E\xD7\x9C"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::to_string(i) + "\t" + words[i] + "\t", lines[i].substr(0, lines[i].find('(')));
        EXPECT_NE(std::string::npos, lines[i].find(", 300) - (")) << lines[i];
    }
    // Bad input: no element, no file, nothing to split.
    EXPECT_EQ(1, Host({"words", File("missing.xml").string()}).exit);
    EXPECT_EQ(2, Host({"words"}).exit);
    const std::string blank =
        "<TextElement xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:TextElement\"><Text> </Text>"
        "<TextGeometry xsi:type=\"k:Point\"><X>1</X><Y>2</Y></TextGeometry></TextElement>";
    HostRun none = Host({"words", Put("blank.xml", blank).string()});
    EXPECT_EQ(1, none.exit);
    EXPECT_NE(std::string::npos, none.err.find("ConvertToMultiPart")) << none.err;
}

}  // namespace
}  // namespace grivex_host_test
