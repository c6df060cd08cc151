// Hostile and broken documents: refused quickly, without loading anything,
// expanding entities, printing parse errors or growing without bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "xml_sample.h"

namespace {

// A local listening socket: a document naming it must not make the reader
// connect to it.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "no local socket";
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool Contacted() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 50) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

double SecondsToRead(const std::u16string& xml, HRESULT* hr) {
    auto start = std::chrono::steady_clock::now();
    Ref<IXMLSerializeData> r;
    *hr = XmlCreateReader(xml.c_str(), &r);
    if (FAILED(*hr)) {
        EXPECT_FALSE(r);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(XmlHostile, DocumentTypesAndEntitiesAreRefused) {
    Listener listener;
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz><S>&lol9;</S></lolz>";
    const std::string cases[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><S>&x;</S></r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + listener.Url("/entity") + "\">]><r><S>&x;</S></r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + listener.Url("/param") + "\"> %p;]><r/>",
        "<!DOCTYPE r SYSTEM \"" + listener.Url("/dtd") + "\"><r/>",
        "<!DOCTYPE r PUBLIC \"-//x//y\" \"" + listener.Url("/public") + "\"><r/>",
        "<!DOCTYPE r [<!ATTLIST r a CDATA \"x\">]><r/>",
        "<!DOCTYPE r><r/>",
        laughs,
        // An undeclared entity is no better.
        "<r><S>&x;</S></r>",
    };
    testing::internal::CaptureStderr();
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml.substr(0, 80));
        HRESULT hr;
        EXPECT_LT(SecondsToRead(Utf16(xml), &hr), 1.0);
        EXPECT_EQ(XML_E_MALFORMED, hr);
        Ref<IUnknown> o;
        EXPECT_EQ(XML_E_MALFORMED, XmlReadObject(Utf16(xml).c_str(), kTestNs, u"Sample", IID_IUnknown, o.out()));
        EXPECT_FALSE(o);
    }
    // XInclude is not processed: the element is just an element, and the
    // reference is not followed.
    HRESULT hr;
    SecondsToRead(Utf16("<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" +
                        listener.Url("/xi") + "\" parse=\"text\"/></r>"),
                  &hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(listener.Contacted());
}

TEST(XmlHostile, TruncatedDocumentsAreMalformed) {
    std::string xml = WriteText(AsUnknown(FullSample()).get());
    size_t end = xml.rfind('>');
    ASSERT_NE(std::string::npos, end);
    std::u16string text = Utf16(xml);
    size_t lastUnit = Utf16(xml.substr(0, end)).size();
    testing::internal::CaptureStderr();
    for (size_t n = 0; n <= lastUnit; ++n) {
        // A cut between the units of a surrogate pair leaves a lone surrogate.
        bool split = n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF;
        Ref<IXMLSerializeData> r;
        ASSERT_EQ(split ? XML_E_BADVALUE : XML_E_MALFORMED, XmlCreateReader(text.substr(0, n).c_str(), &r)) << n;
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    const char* broken[] = {"", "   ", "text", "<r>", "<r></s>", "<r a='1' a='2'/>", "<r/><r/>", "<p:r/>",
                            "<r xmlns:p=''><p:s/></r>", "<r>&#1;</r>", "<r>&#xD800;</r>", "<r><</r>", "<r>]]></r>"};
    for (const char* b : broken) {
        Ref<IXMLSerializeData> r;
        EXPECT_EQ(XML_E_MALFORMED, XmlCreateReader(Utf16(b).c_str(), &r)) << b;
    }
}

TEST(XmlHostile, DeepNestingIsRefused) {
    auto nested = [](size_t depth) {
        std::string open, close;
        for (size_t i = 0; i < depth; ++i) {
            open += "<a>";
            close += "</a>";
        }
        return Utf16(open + close);
    };
    HRESULT hr;
    EXPECT_LT(SecondsToRead(nested(100000), &hr), 1.0);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
    // The limit: 256 levels, the root being one of them.
    SecondsToRead(nested(256), &hr);
    EXPECT_EQ(S_OK, hr);
    SecondsToRead(nested(257), &hr);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
    // An unclosed deep document is refused the same way.
    std::string open;
    for (int i = 0; i < 100000; ++i) open += "<a>";
    SecondsToRead(Utf16(open), &hr);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
}

TEST(XmlHostile, TextThatIsNotXmlIsRefused) {
    const struct {
        std::u16string text;
        HRESULT hr;
    } cases[] = {
        {std::u16string(u"<r>") + char16_t(0xD800) + u"</r>", XML_E_BADVALUE},     // lone high surrogate
        {std::u16string(u"<r>") + char16_t(0xDC00) + u"x</r>", XML_E_BADVALUE},    // lone low surrogate
        {std::u16string(u"<r>") + char16_t(0xDBFF) + u"</r>", XML_E_BADVALUE},     // high surrogate at the end
        {std::u16string(u"<r>") + char16_t(0x0001) + u"</r>", XML_E_MALFORMED},    // not an XML character
        {std::u16string(u"<r>") + char16_t(0xFFFF) + u"</r>", XML_E_MALFORMED},    // not a character
        {std::u16string(u"<r>") + char16_t(0xD83D) + char16_t(0xDE00) + u"</r>", S_OK},  // a pair is fine
    };
    for (const auto& c : cases) {
        Ref<IXMLSerializeData> r;
        EXPECT_EQ(c.hr, XmlCreateReader(c.text.c_str(), &r));
    }
    Ref<IXMLSerializeData> r;
    EXPECT_EQ(E_POINTER, XmlCreateReader(nullptr, &r));
    EXPECT_EQ(E_POINTER, XmlCreateReader(u"<r/>", nullptr));
}

TEST(XmlHostile, OversizedDocumentsAreRefused) {
    // 32 MiB of UTF-8 is the most a document may hold.
    std::u16string big = u"<r>";
    big.append((size_t(32) << 20), u' ');
    big += u"</r>";
    HRESULT hr;
    EXPECT_LT(SecondsToRead(big, &hr), 2.0);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
    // Units that take three bytes each count as three.
    std::u16string wide = u"<r>";
    wide.append((size_t(11) << 20), u'\u20ac');
    wide += u"</r>";
    SecondsToRead(wide, &hr);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
    // libxml2 cuts a text that grows past its limit in pieces (around a
    // reference) and reports an error it goes on after: refused, not cut.
    std::u16string cut = u"<r><a>" + std::u16string(6000000, u'x') + u"&amp;" + std::u16string(6000000, u'x') + u"</a></r>";
    SecondsToRead(cut, &hr);
    EXPECT_EQ(XML_E_MALFORMED, hr);
    // The writer does not make a text the reader would refuse, and the
    // longest text it makes reads back whole.
    Ref<IXMLSerializeData> w;
    ASSERT_EQ(S_OK, XmlCreateWriter(kTestNs, &w));
    std::u16string longest(10000000, u'x');
    longest[5000000] = u'&';
    BString tooLong((longest + u"x").c_str());
    EXPECT_EQ(XML_E_TOOLARGE, w->AddString(BString(u"S"), tooLong));
    ASSERT_EQ(S_OK, w->AddString(BString(u"S"), BString(longest.c_str())));
    BSTR xml = nullptr;
    ASSERT_EQ(S_OK, XmlWriterGetText(w.get(), u"R", &xml));
    Ref<IXMLSerializeData> r;
    ASSERT_EQ(S_OK, XmlCreateReader(xml, &r));
    SysFreeString(xml);
    BSTR back = nullptr;
    ASSERT_EQ(S_OK, r->GetString(0, &back));
    EXPECT_EQ(longest.size(), SysStringLen(back));
    EXPECT_TRUE(back && longest == back);
    SysFreeString(back);
}

// libxml2 spends time in the square of one element's attributes: more than
// 256 attributes, or namespace declarations (on one element or in scope),
// are refused before it parses, at once.
TEST(XmlHostile, AttributesAndDeclarationsAreBounded) {
    auto element = [](size_t attributes, size_t declarations, const char* inside = "") {
        std::string e = "<e";
        for (size_t i = 0; i < declarations; ++i) e += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        for (size_t i = 0; i < attributes; ++i) e += " a" + std::to_string(i) + "='>'";
        return e + ">" + inside + "</e>";
    };
    HRESULT hr;
    EXPECT_LT(SecondsToRead(Utf16(element(100000, 0)), &hr), 0.5);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
    EXPECT_LT(SecondsToRead(Utf16(element(0, 100000)), &hr), 0.5);
    EXPECT_EQ(XML_E_TOOLARGE, hr);
    const struct {
        std::string xml;
        HRESULT expected;
    } cases[] = {
        {element(256, 0), S_OK},
        {element(257, 0), XML_E_TOOLARGE},
        {element(256, 256), S_OK},
        {element(0, 257), XML_E_TOOLARGE},
        // In scope: declarations of the elements around count together.
        {element(0, 200, element(0, 56).c_str()), S_OK},
        {element(0, 200, element(0, 57).c_str()), XML_E_TOOLARGE},
        {"<r>" + element(0, 200) + element(0, 200) + "</r>", S_OK},  // siblings: one at a time
        // What is no attribute is not counted.
        {"<r><!--" + std::string(2000, ' ') + element(300, 0) + "--><![CDATA[" + element(300, 0) + "]]><?pi " +
             element(300, 0) + "?>" + std::string(">", 1) + "</r>",
         S_OK},
    };
    for (const auto& c : cases) {
        SecondsToRead(Utf16(c.xml), &hr);
        EXPECT_EQ(c.expected, hr) << c.xml.substr(0, 80);
    }
    // What the scan cannot follow is left to the parse.
    for (const char* broken : {"<e a=\"1\"", "<e a", "<e a=1/>", "<e a='1/>", "<!--", "<![CDATA[", "<?pi"}) {
        SecondsToRead(Utf16(broken), &hr);
        EXPECT_EQ(XML_E_MALFORMED, hr) << broken;
    }
}

// The writer does not declare more namespaces than the reader takes.
TEST(XmlHostile, TheWriterDeclaresNoMoreNamespacesThanTheReaderTakes) {
    for (int objects : {250, 260}) {
        Ref<IXMLSerializeData> w;
        ASSERT_EQ(S_OK, XmlCreateWriter(kTestNs, &w));
        for (int i = 0; i < objects; ++i) {
            Ref<Sample> s = Sample::Make();
            s->typeNamespace = u"urn:ns" + Utf16(std::to_string(i));
            ASSERT_EQ(S_OK, w->AddObject(BString(u"O"), AsUnknown(s).get()));
        }
        BSTR xml = nullptr;
        HRESULT hr = XmlWriterGetText(w.get(), u"R", &xml);
        if (objects + 1 <= 256) {
            ASSERT_EQ(S_OK, hr);
            Ref<IXMLSerializeData> r;
            EXPECT_EQ(S_OK, XmlCreateReader(xml, &r));
        } else {
            EXPECT_EQ(XML_E_TOOLARGE, hr);
        }
        SysFreeString(xml);
    }
}

}  // namespace
