// The example host run as a user runs it: the demo listing every class, and
// the convert command taking documents between their XML and stream forms at
// every document version, with bad input refused with a message and a
// non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "grivex/grivex.h"
#include "host_command_test.h"
#include "platform/tessum.h"

namespace {

using namespace grivex_host_test;

// The identifier as it lies in memory, compared byte for byte with the start of an object record.
// A record is 16 bytes of class identifier, a 4-byte size of the data, then the data itself.
std::string GuidBytes(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }
// A SHORT as the stream holds it. The data of the records checked here opens with such a version
// word, so it is found at offset 16 + 4 = 20 and takes 2 bytes; hence the many checks for at least
// 22 bytes before substr(20, 2).
std::string I16(SHORT v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

const char kServiceXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MapServerInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:typens=\"urn:kelo:tolvar:schemas:10.1\" xsi:type=\"typens:MapServerInfo\">\n"
    "  <Name>World</Name>\n"
    "  <Description>Countries &amp; seas</Description>\n"
    "  <Units>keloMeters</Units>\n"
    "  <CopyrightText>Mine</CopyrightText>\n"
    "  <MinScale>100</MinScale>\n"
    "  <MaxScale>5</MaxScale>\n"
    "</MapServerInfo>\n";

// Several tests edit this text by searching for Layers or for the closing root tag and do not
// check that the search succeeded; an insert or replace at a position not found throws. Keep both
// strings when changing it.
const char kMapXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MapDescription xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:typens=\"urn:kelo:tolvar:schemas:10.1\" xsi:type=\"typens:MapDescription\">\n"
    "  <Name>Layers</Name>\n"
    "  <Rotation>15</Rotation>\n"
    "</MapDescription>\n";

// A class's document in the convert tests (below).
struct ClassDocument;

// Convert hands back the run as it ended, for tests that expect a refusal. Converted and RoundTrip
// build on it and already fail the test when a conversion does not succeed. The fixed file names
// they write are reused from call to call, so a result has to be read before the next conversion
// to the same name.
class ConvertTest : public HostCommandTest {
protected:
    HostRun Convert(const std::string& to, const std::string& version, const fs::path& in, const fs::path& out,
                const std::string& type = "") const {
        std::vector<std::string> args = {"convert", "--to", to, "--version", version};
        // With no type given the option is left out altogether, and the host has to find the class
        // from the document's root or from the stream's record.
        if (!type.empty()) {
            args.push_back("--type");
            args.push_back(type);
        }
        args.push_back(in.string());
        args.push_back(out.string());
        return Host(args);
    }
    // Converts and expects success; answers the output file's bytes.
    std::string Converted(const std::string& to, const std::string& version, const fs::path& in,
                          const std::string& outName, const std::string& type = "") const {
        HostRun run = Convert(to, version, in, File(outName), type);
        EXPECT_EQ(0, run.exit) << run.err;
        // Success must also be silent. A report about an element that was not read goes to stderr
        // with exit code 0, so this line makes such a document fail in each test that uses
        // Converted.
        EXPECT_EQ("", run.err);
        return ReadAll(File(outName));
    }

    // A document converted to a stream and back at one document version:
    // the stream is the class's object record, and converting the XML that
    // came back gives the same stream and the same XML again. Answers that
    // XML.
    std::string RoundTrip(const std::string& version, const fs::path& xml, const CLSID& clsid) const {
        std::string stream = Converted("stream", version, xml, "rt.bin");
        // 22 bytes are the class identifier, the size and the version word; a shorter stream
        // cannot hold a versioned object.
        EXPECT_GE(stream.size(), 22u);
        EXPECT_EQ(GuidBytes(clsid), stream.substr(0, 16));
        // No type is passed: the class identifier in the record is enough to find the class.
        std::string back = Converted("xml", version, File("rt.bin"), "rt.xml");
        // The second pass starts from the XML the host wrote and not from the test's own text. The
        // two may differ in prefixes, in layout and in elements added or dropped by the version,
        // so only the host's output can be expected to repeat exactly.
        EXPECT_EQ(stream, Converted("stream", version, File("rt.xml"), "rt2.bin"));
        EXPECT_EQ(back, Converted("xml", version, File("rt2.bin"), "rt2.xml"));
        return back;
    }

    // A class's document round-trips at every version from its first, and is
    // refused in both directions before.
    void RoundTripsWhereStored(const ClassDocument& d) const;
};

// XML -> stream -> XML at each version: the stream is the class's object
// record with the version word of that document version, and converting
// the result again gives the same bytes and text.
TEST_F(ConvertTest, ServiceDescriptionAtEveryDocumentVersion) {
    // What one document version is expected to store. The flags say whether an element must be
    // present or must be gone, as both are checked.
    struct Case {
        const char* version;
        SHORT streamVersion;
        bool hasCopyright, hasScales;  // what the stream of that version keeps
    };
    fs::path xml = Put("service.xml", kServiceXml);
    for (const Case& c : {Case{"9.0", 2, false, false}, Case{"9.2", 4, true, false}, Case{"9.3", 4, true, false},
                          Case{"10", 8, true, false}, Case{"10.1", 11, true, true}}) {
        SCOPED_TRACE(c.version);
        std::string stream = Converted("stream", c.version, xml, "service.bin");
        ASSERT_GE(stream.size(), 22u);
        EXPECT_EQ(GuidBytes(CLSID_MapServerInfo), stream.substr(0, 16));
        EXPECT_EQ(I16(c.streamVersion), stream.substr(20, 2));

        // The type is given here although the record names its class; a type that agrees is
        // accepted, and one that does not is refused, as BadInputIsRefusedCleanly shows.
        std::string back = Converted("xml", c.version, File("service.bin"), "back.xml", "MapServerInfo");
        EXPECT_NE(std::string::npos, back.find("<Name>World</Name>"));
        EXPECT_NE(std::string::npos, back.find("<Units>keloMeters</Units>"));
        // Comparing the flag with the result of the search makes an element that should have been
        // dropped fail the test too, for example MinScale in a 9.0 document.
        EXPECT_EQ(c.hasCopyright, back.find("<CopyrightText>Mine</CopyrightText>") != std::string::npos) << back;
        EXPECT_EQ(c.hasScales, back.find("<MinScale>100</MinScale>") != std::string::npos) << back;

        // What the version cannot keep is gone after the first pass, so from here on nothing more
        // may be lost: the same bytes and then the same text.
        EXPECT_EQ(stream, Converted("stream", c.version, File("back.xml"), "again.bin"));
        EXPECT_EQ(back, Converted("xml", c.version, File("again.bin"), "again.xml"));
    }
}

TEST_F(ConvertTest, MapDescriptionRoundTripsUnchanged) {
    fs::path xml = Put("map.xml", kMapXml);
    Converted("stream", "10.1", xml, "map.bin");
    std::string first = Converted("xml", "10.1", File("map.bin"), "first.xml");
    EXPECT_NE(std::string::npos, first.find("<Rotation>15</Rotation>")) << first;
    // The text the host wrote is converted again, and the two outputs are compared with each other
    // rather than with the input.
    Converted("stream", "10.1", File("first.xml"), "first.bin");
    EXPECT_EQ(first, Converted("xml", "10.1", File("first.bin"), "second.xml"));
}

// Nothing is lost silently: a value the XML writer refuses (a name holding
// a character XML cannot carry), even where the class goes on without it,
// fails the conversion, naming the class, the element and the reason, and
// writes nothing. What an older namespace leaves out on purpose is no
// refusal.
TEST_F(ConvertTest, AValueTheXmlCannotHoldFailsTheConversion) {
    Converted("stream", "10.1", Put("map.xml", kMapXml), "map.bin");
    std::string stream = ReadAll(File("map.bin"));
    // The name as the stream holds it, UTF-16 with the low byte first. The length is given because
    // the literal contains zero bytes: six letters at two bytes each make 12.
    const std::string layers("L\0a\0y\0e\0r\0s\0", 12);
    size_t at = stream.find(layers);
    ASSERT_NE(std::string::npos, at);
    // The second letter starts two bytes into the name. Only its low byte is changed, so the
    // lengths in the record stay right and the stream still loads; the trouble appears when the
    // XML is written.
    stream[at + 2] = '\x01';  // "L\x01yers": a C0 control XML 1.0 does not allow
    HostRun run = Convert("xml", "10.1", Put("control.bin", stream), File("control.xml"));
    EXPECT_EQ(1, run.exit);
    EXPECT_NE(std::string::npos, run.err.find("the element Name of MapDescription")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("a value XML cannot carry")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("0x80070057")) << run.err;
    // The message alone is not enough: a partly written document must not be left where the result
    // would have been.
    EXPECT_FALSE(fs::exists(File("control.xml")));

    // A 10.1 element left out of a 9.0 document converts as it always did.
    std::string honored = kMapXml;
    honored.insert(honored.find("</MapDescription>"), "  <HonorLayerReordering>true</HonorLayerReordering>\n");
    // The stream is made at 10.1 so that it really holds the value. The version given when
    // converting to XML then decides which namespace is written, independently of the version the
    // stream was made at.
    Converted("stream", "10.1", Put("honored.xml", honored), "honored.bin");
    std::string old = Converted("xml", "9.0", File("honored.bin"), "honored90.xml");
    EXPECT_EQ(std::string::npos, old.find("HonorLayerReordering")) << old;
    // Converting the same stream at 10.1 brings the element back, which shows that the 9.0
    // document left it out and the stream had not lost it.
    EXPECT_NE(std::string::npos, Converted("xml", "10.1", File("honored.bin"), "honored101.xml").find("HonorLayerReordering"));
}

// The text of a document is read as it is: ill-formed UTF-8 is refused with
// its offset (not turned into replacement characters); UTF-16 with a byte
// order mark reads as UTF-16, and one cut in half a character is refused
// saying so.
TEST_F(ConvertTest, TheDocumentsTextIsReadAsItIs) {
    // This stream is the reference for the rest of the test: the same text in UTF-16 of either
    // byte order, or in UTF-8 with a byte order mark, must give exactly these bytes.
    std::string good = Converted("stream", "10.1", Put("map.xml", kMapXml), "map.bin");
    std::string bad = kMapXml;
    size_t at = bad.find("Layers") + 2;
    // The third letter of Layers is replaced by a byte that opens a two-byte sequence and a
    // parenthesis that cannot continue it. The sequence is therefore broken at the very offset
    // held in at, which the message has to name.
    bad.replace(at, 1, "\xC3(");
    HostRun run = Convert("stream", "10.1", Put("bad.xml", bad), File("bad.bin"));
    EXPECT_EQ(1, run.exit);
    EXPECT_NE(std::string::npos, run.err.find("ill-formed UTF-8 at byte offset " + std::to_string(at))) << run.err;
    EXPECT_FALSE(fs::exists(File("bad.bin")));
    std::string nul = kMapXml;
    // The closing tag is 17 characters long, so the zero byte lands directly behind the complete
    // document. A reader that took the text as a C string would stop there and accept the file
    // without seeing the junk.
    nul.insert(nul.find("</MapDescription>") + 17, std::string("\0junk", 5));
    run = Convert("stream", "10.1", Put("nul.xml", nul), File("nul.bin"));
    EXPECT_EQ(1, run.exit);
    EXPECT_NE(std::string::npos, run.err.find("NUL")) << run.err;

    // The XML declaration in this text still says UTF-8 after it is turned into UTF-16, so the
    // byte order mark has to win over the declaration for the conversions below to succeed.
    std::u16string wide = String::FromUtf8(kMapXml).str();
    for (bool little : {true, false}) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : wide) {
            char lo = char(u & 0xFF), hi = char(u >> 8);
            // Each 16-bit unit is split by hand, so the test does not depend on the byte order of
            // the machine it runs on: a 'N' (0x004E) becomes 4E 00 in the little form and 00 4E in
            // the big one.
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        EXPECT_EQ(good, Converted("stream", "10.1", Put("utf16.xml", bytes), "utf16.bin")) << little;
        // Each unit takes two bytes, so dropping the last byte leaves half a unit at the end.
        run = Convert("stream", "10.1", Put("half.xml", bytes.substr(0, bytes.size() - 1)), File("half.bin"));
        EXPECT_EQ(1, run.exit);
        EXPECT_NE(std::string::npos, run.err.find("UTF-16")) << run.err;
    }
    EXPECT_EQ(good, Converted("stream", "10.1", Put("bom.xml", "\xEF\xBB\xBF" + std::string(kMapXml)), "bom.bin"));
}

// Elements the class did not read (an unknown name, a second one of a name
// read, an object of a kind the class does not hold there) are reported;
// --strict refuses the document for them.
TEST_F(ConvertTest, ElementsTheClassDidNotReadAreReported) {
    std::string extra = kMapXml;
    // The three additions each fail to be read for a different reason: Bogus is a name the class
    // does not know, the second Name repeats one already read, and the SpatialReference holds an
    // Envelope.
    extra.insert(extra.find("</MapDescription>"),
                 "  <Bogus>1</Bogus>\n  <Name>Again</Name>\n"
                 "  <SpatialReference xsi:type=\"typens:Envelope\"><XMin>1</XMin></SpatialReference>\n");
    fs::path xml = Put("extra.xml", extra);
    HostRun run = Convert("stream", "10.1", xml, File("extra.bin"));
    // Without --strict the elements are only reported: the exit code is 0 and the stream is
    // written. Converted cannot be used here because it demands an empty stderr.
    EXPECT_EQ(0, run.exit) << run.err;
    // Positions in a path count from one, so Name[2] is the second Name in the document. Each line
    // is searched for on its own; the order of the reports is not checked.
    const char* expected[] = {
        "element MapDescription/Name[2] was not read: an element of that name came before it and was read",
        "element MapDescription/Bogus was not read: the class reads no element of that name",
        "element MapDescription/SpatialReference was not read: its object is not of a kind the class holds there",
    };
    for (const char* line : expected) EXPECT_NE(std::string::npos, run.err.find(line)) << run.err;
    EXPECT_TRUE(fs::exists(File("extra.bin")));

    std::vector<std::string> strict = {"convert", "--strict", "--to", "stream", "--version", "10.1", xml.string(),
                                       File("strict.bin").string()};
    run = Host(strict);
    EXPECT_EQ(1, run.exit);
    EXPECT_NE(std::string::npos, run.err.find("MapDescription/Bogus")) << run.err;
    // Under --strict a document that leaves an element unread produces no output at all, not a
    // stream without that element.
    EXPECT_FALSE(fs::exists(File("strict.bin")));
    // A document the class reads whole converts quietly, --strict or not.
    strict[6] = Put("map.xml", kMapXml).string();
    run = Host(strict);
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("", run.err);
}

// The document versions convert takes.
const char* const kAllVersions[] = {"9.0", "9.2", "9.3", "10", "10.1"};

// The image, find and hyperlink results at every document version: the
// stream version each writes there, the elements only some versions keep,
// and the same bytes and text after converting the result again.
TEST_F(ConvertTest, ResultClassesAtEveryDocumentVersion) {
    // The root is called R on purpose: the class is found from the xsi:type attribute, not from
    // the element's name. The text stops inside that attribute, so each case adds its type name,
    // the closing quote and bracket, and the body.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:";
    const std::string point = "<X>1</X><Y>2</Y>";
    struct Case {
        const char* type;
        std::string body;
        SHORT versions[5];      // at 9.0, 9.2, 9.3, 10, 10.1
        const char* newElement;  // written from the 10 documents on (null: none)
    };
    // The version word and the extra element go together: ImageResult and MapImage move from 1 to
    // 2 at the 10 documents and keep the image type from there on. The other three classes write 1
    // throughout, so they have no new element to look for.
    const Case cases[] = {
        {"ImageResult",
         "<ImageData>AQID</ImageData><ImageURL>u</ImageURL><ImageHeight>2</ImageHeight><ImageWidth>3</ImageWidth>"
         "<ImageDPI>72</ImageDPI><ImageType>png</ImageType>",
         {1, 1, 1, 2, 2}, "<ImageType>png</ImageType>"},
        {"MapImage",
         "<ImageURL>m</ImageURL><Extent xsi:type=\"k:Envelope\"><XMin>0</XMin><YMin>0</YMin><XMax>4</XMax>"
         "<YMax>3</YMax></Extent><MapScale>5000</MapScale><ImageType>jpg</ImageType>",
         {1, 1, 1, 2, 2}, "<ImageType>jpg</ImageType>"},
        {"LayoutImage",
         "<ImageData>Bw==</ImageData><MapImages xsi:type=\"k:ArrayOfMapImage\"><MapImage xsi:type=\"k:MapImage\">"
         "<ImageURL>inner</ImageURL></MapImage></MapImages><ImageDPI>300</ImageDPI>",
         {1, 1, 1, 1, 1}, nullptr},
        {"MapServerFindResult",
         "<Value>Main St</Value><LayerID>2</LayerID><FeatureID>9</FeatureID><FieldName>NAME</FieldName>"
         "<Shape xsi:type=\"k:Point\">" + point + "</Shape>",
         {1, 1, 1, 1, 1}, nullptr},
        {"MapServerHyperlink", "<Location xsi:type=\"k:Point\">" + point + "</Location><URL>http://a/b</URL>",
         {1, 1, 1, 1, 1}, nullptr},
    };
    const auto& versions = kAllVersions;
    for (const Case& c : cases) {
        fs::path xml = Put("in.xml", head + c.type + "\">" + c.body + "</R>\n");
        // The expected class identifier is taken from the library's own table by name. The check
        // after the loop stops on a misspelt type name before entry is used.
        const GrivexClassEntry* entry = nullptr;
        for (const GrivexClassEntry& e : GRIVEX_CLASSES)
            if (String(e.className).ToUtf8() == c.type) entry = &e;
        ASSERT_TRUE(entry) << c.type;
        for (size_t v = 0; v < std::size(versions); ++v) {
            SCOPED_TRACE(std::string(c.type) + " at " + versions[v]);
            std::string stream = Converted("stream", versions[v], xml, "out.bin");
            ASSERT_GE(stream.size(), 22u);
            EXPECT_EQ(GuidBytes(*entry->clsid), stream.substr(0, 16));
            EXPECT_EQ(I16(c.versions[v]), stream.substr(20, 2));
            std::string back = Converted("xml", versions[v], File("out.bin"), "back.xml", c.type);
            if (c.newElement) {
                // Present from index 3 on, the 10 documents, and absent before. For ImageResult at
                // 9.3 the type png was in the input but must be missing from the output.
                EXPECT_EQ(v >= 3, back.find(c.newElement) != std::string::npos) << back;
            }
            // The second pass starts from back.xml and not from in.xml, since at the older
            // versions the first pass has already dropped the image type.
            EXPECT_EQ(stream, Converted("stream", versions[v], File("back.xml"), "again.bin"));
            EXPECT_EQ(back, Converted("xml", versions[v], File("again.bin"), "again.xml"));
        }
    }
}

// The identify result, its relationships and rows, nested in one another,
// at every document version: the stream version each writes there, what
// each version's document keeps, and the same text (and, where the document
// keeps everything the stream has, the same bytes) after converting again.
TEST_F(ConvertTest, IdentifyResultsRelationshipsAndRowsAtEveryDocumentVersion) {
    // Like the head of the test before, but with the xs prefix bound as well, because the property
    // values below carry types such as xs:string.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:";
    const std::string properties =
        "<Properties xsi:type=\"k:PropertySet\"><Key>Owner</Key><Value xsi:type=\"xs:string\">Ann</Value>"
        "</Properties>";
    // A relationship holding one row, used twice: nested in the identify result and in the row,
    // and alone as the relationship case. That case cuts its body from this text, from the first
    // Name element up to the last closing relationship tag, so both must stay in place.
    const std::string pets =
        "<MapServerRelationship xsi:type=\"k:MapServerRelationship\"><Name>Pets</Name>"
        "<Rows xsi:type=\"k:ArrayOfMapServerRow\"><MapServerRow xsi:type=\"k:MapServerRow\"><Name>Rex</Name>"
        "<FeatureID>4</FeatureID></MapServerRow></Rows></MapServerRelationship>";
    const std::string relationships = "<Relationships xsi:type=\"k:ArrayOfMapServerRelationship\">" + pets +
                                      "</Relationships>";
    // Pieces are listed with a range and not just a first version, because some appear only in old
    // documents: the feature id -1 is written at 9.0 and 9.2, is gone at 9.3, and the real value
    // appears from 10 on.
    struct Case {
        const char* type;
        std::string body;
        SHORT versions[5];  // at 9.0, 9.2, 9.3, 10, 10.1
        // Pieces of the document written back, with the first and last
        // version (indexes) that have each.
        std::vector<std::tuple<std::string, int, int>> pieces;
        int sameBytesFrom;  // the stream comes back the same from this version on
    };
    // The identify result loses its relationships in a 9.0 or 9.2 document, so the row Rex inside
    // them is expected only from index 2. In the other two cases the same row is kept from index
    // 0, since there the relationship is written at each version.
    const Case cases[] = {
        {"MapServerIdentifyResult",
         "<LayerID>2</LayerID><Name>North</Name>" + properties + "<Shape xsi:type=\"k:Point\"><X>1</X><Y>2</Y>"
         "</Shape>" + relationships + "<HTMLPopup>&lt;b&gt;North&lt;/b&gt;</HTMLPopup><FeatureID>7</FeatureID>",
         {1, 1, 1, 3, 3},
         {{"<LayerID>2</LayerID>", 0, 4}, {"<Key>Owner</Key>", 0, 4}, {"<X>1</X>", 0, 4},
          {"<Name>Rex</Name>", 2, 4}, {"<FeatureID>4</FeatureID>", 3, 4},
          {"<HTMLPopup>&lt;b&gt;North&lt;/b&gt;</HTMLPopup>", 3, 4}, {"<FeatureID>7</FeatureID>", 3, 4}},
         // The 9.0 and 9.2 documents have no relationships, which the stream keeps.
         2},
        {"MapServerRow", "<Name>Ann</Name>" + properties + relationships + "<FeatureID>3</FeatureID>",
         {1, 1, 1, 2, 2},
         // 9.0 and 9.2 write -1, as their streams keep no feature id.
         {{"<Name>Ann</Name>", 0, 4}, {"<Key>Owner</Key>", 0, 4}, {"<Name>Rex</Name>", 0, 4},
          {"<FeatureID>-1</FeatureID>", 0, 1}, {"<FeatureID>3</FeatureID>", 3, 4}},
         0},
        {"MapServerRelationship", pets.substr(pets.find("<Name>"), pets.rfind("</MapServerRelationship>") -
                                                                      pets.find("<Name>")),
         {1, 1, 1, 1, 1},
         {{"<Name>Pets</Name>", 0, 4}, {"<Name>Rex</Name>", 0, 4}, {"<FeatureID>-1</FeatureID>", 0, 1},
          {"<FeatureID>4</FeatureID>", 3, 4}},
         0},
    };
    for (const Case& c : cases) {
        fs::path xml = Put("in.xml", head + c.type + "\">" + c.body + "</R>\n");
        const GrivexClassEntry* entry = nullptr;
        for (const GrivexClassEntry& e : GRIVEX_CLASSES)
            if (String(e.className).ToUtf8() == c.type) entry = &e;
        ASSERT_TRUE(entry) << c.type;
        for (int v = 0; v < int(std::size(kAllVersions)); ++v) {
            SCOPED_TRACE(std::string(c.type) + " at " + kAllVersions[v]);
            std::string stream = Converted("stream", kAllVersions[v], xml, "out.bin");
            ASSERT_GE(stream.size(), 22u);
            EXPECT_EQ(GuidBytes(*entry->clsid), stream.substr(0, 16));
            EXPECT_EQ(I16(c.versions[v]), stream.substr(20, 2));
            std::string back = Converted("xml", kAllVersions[v], File("out.bin"), "back.xml", c.type);
            for (const auto& [piece, from, to] : c.pieces) {
                // The range includes both ends. With 0 and 1 the piece must be found at 9.0 and
                // 9.2 and must be missing at 9.3, 10 and 10.1.
                EXPECT_EQ(v >= from && v <= to, back.find(piece) != std::string::npos) << piece << "\n" << back;
            }
            // The 9.3 document has no feature ids, of the result or of rows.
            if (v == 2) {
                EXPECT_EQ(std::string::npos, back.find("<FeatureID>")) << back;
            }
            std::string again = Converted("stream", kAllVersions[v], File("back.xml"), "again.bin");
            // This compares two truths, so before sameBytesFrom the streams have to differ, not
            // merely may. For the identify result at 9.0 the first stream holds relationships that
            // its XML leaves out, and the stream made from that XML is without them.
            EXPECT_EQ(v >= c.sameBytesFrom, again == stream);
            // Even where the bytes changed, the text must not: what the second stream lacks was
            // already missing from the first XML.
            EXPECT_EQ(back, Converted("xml", kAllVersions[v], File("again.bin"), "again.xml"));
        }
    }
}

// The image and map-area requests at every document version: converting
// XML to a stream and back keeps what the version carries, and converting
// the result again gives the same bytes and text.
TEST_F(ConvertTest, ImageAndAreaRequestsAtEveryDocumentVersion) {
    const std::string head =
        "<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
        "xsi:type=\"k:";
    // Four different corner values, so a mix-up of sides would show in the pieces looked for, such
    // as XMin 1 and YMax 4.
    const std::string envelope = "<XMin>1</XMin><YMin>2</YMin><XMax>3</XMax><YMax>4</YMax>";
    // The identifier is given directly here, so no search in the class table is needed; RoundTrip
    // compares it with the start of the stream.
    struct Case {
        const CLSID* clsid;
        const char* type;
        std::string body;
        std::vector<std::string> kept;  // at every version
        const char* from93;             // kept from the 9.3 documents on (null: none)
    };
    // Only the image description has a piece that depends on the version, the blue part of its
    // transparent colour. The pieces in kept are meant for all five versions, so an element that
    // an older document drops may not be put there.
    const Case cases[] = {
        {&CLSID_ImageDescription, "ImageDescription",
         "<ImageType xsi:type=\"k:ImageType\"><ImageFormat>keloImagePNG24</ImageFormat>"
         "<ImageReturnType>keloImageReturnMimeData</ImageReturnType></ImageType>"
         "<ImageDisplay xsi:type=\"k:ImageDisplay\"><ImageHeight>400</ImageHeight><ImageWidth>600</ImageWidth>"
         "<ImageDPI>150</ImageDPI><TransparentColor xsi:type=\"k:RgbColor\"><Red>1</Red><Green>2</Green>"
         "<Blue>3</Blue></TransparentColor></ImageDisplay>",
         {"<ImageFormat>keloImagePNG24</ImageFormat>", "<ImageHeight>400</ImageHeight>",
          "<ImageWidth>600</ImageWidth>", "<ImageDPI>150</ImageDPI>"},
         "<Blue>3</Blue>"},
        {&CLSID_MapExtent, "MapExtent", "<Extent xsi:type=\"k:Envelope\">" + envelope + "</Extent>",
         {"<XMin>1</XMin>", "<YMax>4</YMax>"},
         nullptr},
        {&CLSID_MapServerBookmark, "MapServerBookmark",
         "<Extent xsi:type=\"k:Envelope\">" + envelope + "</Extent><Name>Harbour</Name>",
         {"<XMin>1</XMin>", "<Name>Harbour</Name>"},
         nullptr},
        {&CLSID_CenterAndScale, "CenterAndScale",
         "<Center xsi:type=\"k:Point\"><X>5</X><Y>6</Y></Center><Scale>25000</Scale><DPI>96</DPI>"
         "<DevBottom>300</DevBottom><DevLeft>0</DevLeft><DevTop>0</DevTop><DevRight>400</DevRight>"
         "<FullExtent xsi:type=\"k:Envelope\">" + envelope + "</FullExtent>",
         {"<X>5</X>", "<Scale>25000</Scale>", "<DevBottom>300</DevBottom>", "<DevRight>400</DevRight>",
          "<XMin>1</XMin>"},
         nullptr},
        {&CLSID_CenterAndSize, "CenterAndSize",
         "<Extent xsi:type=\"k:Envelope\">" + envelope + "</Extent><Center xsi:type=\"k:Point\"><X>5</X><Y>6</Y>"
         "</Center><Height>2</Height><Width>3</Width><Units>keloKilometers</Units>",
         {"<XMin>1</XMin>", "<X>5</X>", "<Height>2</Height>", "<Width>3</Width>", "<Units>keloKilometers</Units>"},
         nullptr},
        {&CLSID_FeatureExtent, "FeatureExtent",
         "<MapName>Layers</MapName><LayerID>2</LayerID><FeatureIDs xsi:type=\"k:ArrayOfInt\"><Int>7</Int>"
         "<Int>3</Int></FeatureIDs><ExpandRatio>1.5</ExpandRatio><DefaultScale>1000</DefaultScale>",
         {"<MapName>Layers</MapName>", "<LayerID>2</LayerID>", "<Int>7</Int>", "<Int>3</Int>",
          "<ExpandRatio>1.5</ExpandRatio>", "<DefaultScale>1000</DefaultScale>"},
         nullptr},
    };
    for (const Case& c : cases) {
        fs::path in = Put("request.xml", head + c.type + "\">" + c.body + "</R>\n");
        for (size_t v = 0; v < std::size(kAllVersions); ++v) {
            SCOPED_TRACE(std::string(c.type) + " at " + kAllVersions[v]);
            // RoundTrip already checks the class identifier and that a second pass gives the same
            // bytes and text; what remains is whether the first pass kept the right values.
            std::string back = RoundTrip(kAllVersions[v], in, *c.clsid);
            for (const std::string& part : c.kept) EXPECT_NE(std::string::npos, back.find(part)) << back;
            if (c.from93) {
                // Index 2 is 9.3. At 9.0 and 9.2 the colour has to be absent, although the input
                // had it.
                EXPECT_EQ(v >= 2, back.find(c.from93) != std::string::npos) << back;
            }
        }
    }
}

// Request descriptions: at every version a class can be stored in, the
// round trip keeps what that version carries; at the versions it cannot,
// both directions are refused with exit 1.
struct ClassDocument {
    // Used as the root element's name and as the name of the input file, and also as the type
    // unless typeName is set.
    const char* className;
    const CLSID* clsid;
    const char* xml;  // its elements, inside the root
    int firstVersion;  // index into kAllVersions
    const char* kept;  // a piece of its XML every version keeps
    const char* typeName = nullptr;  // the root's type when it is not the class name
};
// Wraps the elements in a root typed in the 10.1 namespace. The same text is converted at each
// document version, so the namespace of the input does not have to match the version asked for.
// The elements are inserted as they are: special characters must already be escaped, types use the
// typens prefix, and the xs prefix is not bound here, so an element that needs it declares it
// itself.
std::string Document(const char* className, const char* elements, const char* typeName = nullptr) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + className +
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:typens=\"urn:kelo:tolvar:schemas:10.1\" xsi:type=\"typens:" + (typeName ? typeName : className) +
           "\">" + elements + "</" + className + ">\n";
}
void ConvertTest::RoundTripsWhereStored(const ClassDocument& d) const {
    fs::path xml = Put(std::string(d.className) + ".xml", Document(d.className, d.xml, d.typeName));
    // The refusals below need a stream as input, and one cannot be made at a version that refuses
    // the class. The newest version takes all the documents used here, so the stream is made there
    // once, before the loop.
    Converted("stream", "10.1", xml, "newest.bin");
    for (int v = 0; v < int(std::size(kAllVersions)); ++v) {
        const char* version = kAllVersions[v];
        SCOPED_TRACE(std::string(d.className) + " at " + version);
        if (v >= d.firstVersion) {
            std::string back = RoundTrip(version, xml, *d.clsid);
            EXPECT_NE(std::string::npos, back.find(d.kept)) << back;
            continue;
        }
        for (const char* to : {"stream", "xml"}) {
            // The comparison needs a std::string on one side: two character pointers would be
            // compared by address. The XML direction gets the stream made above and the stream
            // direction gets the document.
            HostRun run = Convert(to, version, to == std::string("xml") ? File("newest.bin") : xml, File("refused"));
            EXPECT_EQ(1, run.exit) << run.err;
            // The wording matters: it shows that the version is the reason, and not a document or
            // record that could not be read.
            EXPECT_NE(std::string::npos, run.err.find("cannot be stored in a")) << run.err;
            EXPECT_FALSE(fs::exists(File("refused")));
        }
    }
}

// The query result can be stored from 9.3 on and the other six from 10 on. Some pieces to look for
// begin with the closing bracket of the opening tag, such as the value 12, so that the attributes
// the host writes in that tag do not matter.
const ClassDocument kTableResultDocuments[] = {
    {"QueryResult", &CLSID_QueryResult,
     "<MimeData>e30=</MimeData><URL>http://h/q</URL><Object xsi:type=\"typens:Envelope\"><XMin>0</XMin>"
     "<YMin>0</YMin><XMax>4</XMax><YMax>3</YMax></Object>",
     2, "<MimeData>e30=</MimeData>"},
    {"RelatedRecordGroup", &CLSID_RelatedRecordGroup,
     "<SourceRowID>7</SourceRowID><Records xsi:type=\"typens:ArrayOfRecord\"><Record xsi:type=\"typens:Record\">"
     "<Value xsi:type=\"xs:int\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">12</Value></Record></Records>",
     3, ">12</Value>"},
    {"RelatedRecordSet", &CLSID_RelatedRecordSet,
     "<RelatedRecordFields xsi:type=\"typens:Fields\"><Field xsi:type=\"typens:Field\"><Name>OWNER</Name>"
     "<Type>4</Type><Length>40</Length></Field></RelatedRecordFields>"
     "<RelatedRecordGroups xsi:type=\"typens:ArrayOfRelatedRecordGroup\">"
     "<RelatedRecordGroup xsi:type=\"typens:RelatedRecordGroup\"><SourceRowID>3</SourceRowID>"
     "<Records xsi:type=\"typens:ArrayOfRecord\"><Record xsi:type=\"typens:Record\">"
     "<Value xsi:type=\"xs:string\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">Kim</Value></Record></Records>"
     "</RelatedRecordGroup></RelatedRecordGroups>",
     3, ">Kim</Value>"},
    {"RelateInfo", &CLSID_RelateInfo,
     "<Name>Owners</Name><RelationshipID>4</RelationshipID><RelatedTableID>7</RelatedTableID>"
     "<Role>keloRelRoleOrigin</Role><Cardinality>keloRelCardinalityOneToMany</Cardinality>"
     "<KeyField>OWNER_ID</KeyField><IsComposite>true</IsComposite><RelationshipTableId>9</RelationshipTableId>",
     3, "<RelatedTableID>7</RelatedTableID>"},
    {"SubtypeInfo", &CLSID_SubtypeInfo,
     "<SubtypeCode>2</SubtypeCode><SubtypeName>Paved</SubtypeName>"
     "<FieldDomainInfos xsi:type=\"typens:ArrayOfFieldDomainInfo\"><FieldDomainInfo xsi:type=\"typens:FieldDomainInfo\">"
     "<FieldName>SURFACE</FieldName></FieldDomainInfo></FieldDomainInfos>",
     3, "<FieldName>SURFACE</FieldName>"},
    {"MapTableSubtypeInfo", &CLSID_MapTableSubtypeInfo,
     "<TableID>3</TableID><SubtypeFieldName>KIND</SubtypeFieldName>"
     "<SubtypeInfos xsi:type=\"typens:ArrayOfSubtypeInfo\"><SubtypeInfo xsi:type=\"typens:SubtypeInfo\">"
     "<SubtypeCode>1</SubtypeCode><SubtypeName>Main</SubtypeName></SubtypeInfo></SubtypeInfos>",
     3, "<SubtypeName>Main</SubtypeName>"},
    {"StandaloneTableInfo", &CLSID_StandaloneTableInfo,
     "<ID>2</ID><Name>Owners</Name><Fields xsi:type=\"typens:Fields\"><Field xsi:type=\"typens:Field\">"
     "<Name>NAME</Name><Type>4</Type><Length>40</Length></Field></Fields>"
     "<RelateInfos xsi:type=\"typens:ArrayOfRelateInfo\"><RelateInfo xsi:type=\"typens:RelateInfo\">"
     "<Name>Parcels</Name><RelationshipID>1</RelationshipID><RelatedTableID>0</RelatedTableID></RelateInfo>"
     "</RelateInfos><SupportsTime>true</SupportsTime><StartTimeFieldName>SINCE</StartTimeFieldName>"
     "<TimeInterval>1</TimeInterval><TimeIntervalUnits>keloTimeUnitsYears</TimeIntervalUnits>"
     "<HasAttachments>true</HasAttachments><DisplayField>NAME</DisplayField>"
     "<SupportsStatistics>true</SupportsStatistics>",
     3, "<StartTimeFieldName>SINCE</StartTimeFieldName>"},
};

// The first versions cover the whole range: layer, page and map frame descriptions go back to 9.0,
// while the data source and statistics descriptions exist only in 10.1 documents and are refused
// at the four versions before. An empty VersionName is expected back as an empty element, not left
// out, and a comparison sign in an expression stays escaped in the text looked for.
const ClassDocument kRequestDocuments[] = {
    {"LayerResultOptions", &CLSID_LayerResultOptions,
     "<IncludeGeometry>false</IncludeGeometry><GeometryResultOptions xsi:type=\"typens:GeometryResultOptions\">"
     "<DensifyGeometries>true</DensifyGeometries><MaximumSegmentLength>2.5</MaximumSegmentLength>"
     "</GeometryResultOptions><ReturnFieldNamesInResults>true</ReturnFieldNamesInResults>",
     2, "<MaximumSegmentLength>2.5</MaximumSegmentLength>"},
    {"StandaloneTableDescription", &CLSID_StandaloneTableDescription,
     "<ID>7</ID><DefinitionExpression>POP &gt; 10</DefinitionExpression><SourceID>s</SourceID>"
     "<UseTime>true</UseTime><TimeOffset>2.5</TimeOffset><TimeOffsetUnits>keloTimeUnitsDays</TimeOffsetUnits>",
     3, "<TimeOffsetUnits>keloTimeUnitsDays</TimeOffsetUnits>"},
    {"QueryResultOptions", &CLSID_QueryResultOptions,
     "<Format>keloQueryResultJsonAsMime</Format><FormatProperties xsi:type=\"typens:PropertySet\"><Key>Pretty</Key>"
     "<Value xsi:type=\"xs:int\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">1</Value></FormatProperties>"
     "<GeoTransformation xsi:type=\"typens:GeoTransformation\"><Name>NAD27_To_WGS84</Name><WKID>1173</WKID>"
     "</GeoTransformation>",
     2, "<WKID>1173</WKID>"},
    {"RelateDescription", &CLSID_RelateDescription,
     "<RelationshipID>4</RelationshipID><RelatedTableDefinitionExpression>STATUS = 1"
     "</RelatedTableDefinitionExpression><RelatedTableFields>A,B</RelatedTableFields>"
     "<OutputSpatialReference xsi:type=\"typens:SpatialReference\"><WKID>4326</WKID></OutputSpatialReference>"
     "<ResultFormat>keloRelateResultJsonAsMime</ResultFormat><IncludeGeometry>false</IncludeGeometry>"
     "<GeometryResultOptions xsi:type=\"typens:GeometryResultOptions\"><GeneralizeGeometries>true"
     "</GeneralizeGeometries><MaximumAllowableOffset>2.5</MaximumAllowableOffset></GeometryResultOptions>"
     "<OutputTimeReference xsi:type=\"typens:TimeReference\"><TimeZoneID>UTC</TimeZoneID></OutputTimeReference>",
     3, "<MaximumAllowableOffset>2.5</MaximumAllowableOffset>"},
    {"TimeQueryFilter", &CLSID_TimeQueryFilter,
     "<WhereClause>POP &gt; 5</WhereClause><SubFields>NAME,POP</SubFields>"
     "<TimeValue xsi:type=\"typens:TimeInstant\"><Time>2010-06-01T12:00:00</Time></TimeValue>"
     "<OutputTimeReference xsi:type=\"typens:TimeReference\"><TimeZoneID>CET</TimeZoneID></OutputTimeReference>"
     "<TimeRelation>keloTimeRelationOverlapsStartWithinEnd</TimeRelation>",
     3, "<WhereClause>POP &gt; 5</WhereClause>"},
    {"JoinTableSourceDescription", &CLSID_JoinTableSourceDescription,
     "<LeftSourceDescription xsi:type=\"typens:TableDataSourceDescription\"><TableName>Parcels</TableName>"
     "<VersionName/><WorkspaceID>ws</WorkspaceID></LeftSourceDescription>"
     "<RightSourceDescription xsi:type=\"typens:QueryTableDataSourceDescription\"><Query>SELECT * FROM O</Query>"
     "<OIDFields>ID</OIDFields><GeometryType>keloGeometryPolygon</GeometryType>"
     "<SpatialReference xsi:type=\"typens:SpatialReference\"><WKID>3857</WKID></SpatialReference>"
     "<WorkspaceID>ws</WorkspaceID></RightSourceDescription>"
     "<LeftTableKey>PID</LeftTableKey><RightTableKey>OWNER</RightTableKey><JoinType>keloLeftInnerJoin</JoinType>",
     4, "<GeometryType>keloGeometryPolygon</GeometryType>"},
    {"MapTableSourceDescription", &CLSID_MapTableSourceDescription,
     "<MapTableID>3</MapTableID><VersionName>v2</VersionName>", 4, "<VersionName>v2</VersionName>"},
    {"QueryTableDataSourceDescription", &CLSID_QueryTableDataSourceDescription,
     "<Query>SELECT * FROM T</Query><OIDFields>ID</OIDFields><GeometryType>keloGeometryEllipticArc</GeometryType>"
     "<WorkspaceID>w</WorkspaceID>",
     4, "<GeometryType>keloGeometryEllipticArc</GeometryType>"},
    {"RasterDataSourceDescription", &CLSID_RasterDataSourceDescription,
     "<RasterName>dem</RasterName><WorkspaceID>w</WorkspaceID>", 4, "<RasterName>dem</RasterName>"},
    {"TableDataSourceDescription", &CLSID_TableDataSourceDescription,
     "<TableName>T</TableName><VersionName/><WorkspaceID>w</WorkspaceID>", 4, "<VersionName/>"},
    {"StatisticDescription", &CLSID_StatisticDescription,
     "<StatisticFieldName>POP</StatisticFieldName><StatisticType>keloDataStatTypeMax</StatisticType>"
     "<ResultFieldName>MaxPop</ResultFieldName>",
     4, "<StatisticType>keloDataStatTypeMax</StatisticType>"},
    {"StatisticsRequest", &CLSID_StatisticsRequest,
     "<StatisticDescriptions xsi:type=\"typens:ArrayOfStatisticDescription\">"
     "<StatisticDescription xsi:type=\"typens:StatisticDescription\"><StatisticFieldName>POP</StatisticFieldName>"
     "<StatisticType>keloDataStatTypeSum</StatisticType></StatisticDescription>"
     "<StatisticDescription xsi:type=\"typens:StatisticDescription\"><StatisticFieldName>AREA</StatisticFieldName>"
     "<StatisticType>keloDataStatTypeAverage</StatisticType><ResultFieldName>A</ResultFieldName>"
     "</StatisticDescription></StatisticDescriptions><OrderByFields>NAME</OrderByFields>",
     4, "<ResultFieldName>A</ResultFieldName>"},
    {"LayerDescription", &CLSID_LayerDescription,
     "<LayerID>4</LayerID><Visible>false</Visible><DefinitionExpression>A = 1</DefinitionExpression>"
     "<SourceID>s</SourceID><UseTime>true</UseTime>",
     0, "<DefinitionExpression>A = 1</DefinitionExpression>"},
    {"LabelingDescription", &CLSID_LabelingDescription,
     "<LabelClassDescriptions xsi:type=\"typens:ArrayOfLabelClassDescription\"><LabelClassDescription "
     "xsi:type=\"typens:LabelClassDescription\"><LabelExpression>[A]</LabelExpression></LabelClassDescription>"
     "</LabelClassDescriptions>",
     3, "<LabelExpression>[A]</LabelExpression>"},
    // The symbol in its reduced form; without a mask or kerning off, which a
    // 10.0 document leaves out.
    {"LabelClassDescription", &CLSID_LabelClassDescription,
     "<LabelPlacementDescription xsi:type=\"typens:PolygonLabelPlacementDescription\"><Type>"
     "keloServerPolygonPlacementAlwaysHorizontal</Type></LabelPlacementDescription>"
     "<LabelExpression>[NAME]</LabelExpression><Symbol xsi:type=\"typens:SimpleTextSymbol\">"
     "<Color xsi:type=\"typens:RgbColor\"><Red>200</Red><Green>0</Green><Blue>0</Blue></Color>"
     "<BackgroundColor xsi:type=\"typens:RgbColor\"><Red>250</Red><Green>250</Green><Blue>250</Blue>"
     "</BackgroundColor><OutlineColor xsi:type=\"typens:RgbColor\"><Red>0</Red><Green>0</Green><Blue>0</Blue>"
     "</OutlineColor><OutlineSize>0.5</OutlineSize><Size>9</Size><FontFamilyName>Serif</FontFamilyName>"
     "<FontStyle>italic</FontStyle><FontWeight>bold</FontWeight><FontDecoration>underline</FontDecoration>"
     "</Symbol><MaximumScale>100</MaximumScale><UseCodedValue>false</UseCodedValue>"
     "<LabelExpressionType>keloLabelExpressionJScript</LabelExpressionType><WhereClause>A = 1</WhereClause>",
     3, "<FontFamilyName>Serif</FontFamilyName>"},
    {"LineLabelPlacementDescription", &CLSID_LineLabelPlacementDescription,
     "<Type>keloServerLinePlacementAboveStart</Type>", 3, "<Type>keloServerLinePlacementAboveStart</Type>"},
    {"PointLabelPlacementDescription", &CLSID_PointLabelPlacementDescription,
     "<Type>keloServerPointLabelPlacementBelowLeft</Type>", 3, "<Type>keloServerPointLabelPlacementBelowLeft</Type>"},
    {"PolygonLabelPlacementDescription", &CLSID_PolygonLabelPlacementDescription,
     "<Type>keloServerPolygonPlacementAlwaysHorizontal</Type>", 3,
     "<Type>keloServerPolygonPlacementAlwaysHorizontal</Type>"},
    {"ServerSymbolOutputOptions", &CLSID_ServerSymbolOutputOptions,
     "<PictureOutputType>keloServerPictureOutputAsPNGInMime</PictureOutputType>"
     "<ConvertLabelExpressions>false</ConvertLabelExpressions>",
     3, "<PictureOutputType>keloServerPictureOutputAsPNGInMime</PictureOutputType>"},
    {"FeatureLayerDrawingDescription", &CLSID_FeatureLayerDrawingDescription,
     "<FeatureRenderer xsi:type=\"typens:SingleSymbolRenderer\"><Label>Roads</Label></FeatureRenderer>"
     "<ScaleSymbols>false</ScaleSymbols><Transparency>20</Transparency><LabelingDescription "
     "xsi:type=\"typens:LabelingDescription\"/><SourceLayerID>4</SourceLayerID>",
     1, "<Label>Roads</Label>"},
    {"RasterLayerDrawingDescription", &CLSID_RasterLayerDrawingDescription,
     "<RasterRenderer xsi:type=\"typens:StretchRasterRenderer\"><BandIndex>2</BandIndex></RasterRenderer>"
     "<Contrast>-7</Contrast>",
     2, "<BandIndex>2</BandIndex>"},
    {"MapFrameDescription", &CLSID_MapFrameDescription,
     "<Extent xsi:type=\"typens:Envelope\"><XMin>1</XMin><YMin>1</YMin><XMax>5</XMax><YMax>4</YMax></Extent>"
     "<MapDescription xsi:type=\"typens:MapDescription\"><Name>Inset</Name></MapDescription>",
     0, "<Name>Inset</Name>"},
    {"PageDescription", &CLSID_PageDescription,
     "<Height>8.5</Height><Width>11</Width><Units>keloInches</Units>"
     "<Extent xsi:type=\"typens:Envelope\"><XMin>0</XMin><YMin>0</YMin><XMax>11</XMax><YMax>8.5</YMax></Extent>"
     "<MapFrameDescriptions xsi:type=\"typens:ArrayOfMapFrameDescription\">"
     "<MapFrameDescription xsi:type=\"typens:MapFrameDescription\"><MapDescription xsi:type=\"typens:MapDescription\">"
     "<Name>Main</Name></MapDescription></MapFrameDescription></MapFrameDescriptions>",
     0, "<Name>Main</Name>"},
};

// The simple text-symbol description reads and stores its text symbol's
// XML and stream, but writes the values it took when a symbol was handed to
// it: a document carries its values into the stream, and what a new
// description writes travels unchanged.
TEST_F(ConvertTest, SimpleTextSymbolDescriptionKeepsTheDocumentInItsSymbol) {
    // The root is typed SimpleTextSymbol and not with the class's own name. The same file is
    // converted twice below, with and without --type, and the class that results depends on that
    // option.
    fs::path xml = Put("symbol.xml", Document("SimpleTextSymbol",
                                              "<Color xsi:type=\"typens:RgbColor\"><Red>9</Red><Green>8</Green>"
                                              "<Blue>7</Blue></Color><Angle>30</Angle><Size>14</Size>"
                                              "<FontFamilyName>Mono</FontFamilyName>"));
    // Without --type the root's type makes a text symbol of the object model.
    std::string symbol = Converted("stream", "10.1", xml, "symbol.bin");
    EXPECT_EQ(GuidBytes(CLSID_TextSymbol), symbol.substr(0, 16));
    // Here --type decides although the root does record a type, because the description reads its
    // symbol's XML. A type the description does not read is still refused, as the end of this test
    // shows.
    std::string described = Converted("stream", "10.1", xml, "described.bin", "SimpleTextSymbolDescription");
    EXPECT_EQ(GuidBytes(CLSID_SimpleTextSymbolDescription), described.substr(0, 16));
    // Both streams are compared from offset 16, so the size and all the data must agree and only
    // the class identifier in front may differ.
    EXPECT_EQ(symbol.substr(16), described.substr(16));  // the symbol's own stream, the document's values

    // The record holds the document's size 14 and font Mono, but the description writes the values
    // it took itself, so the XML shows size 12 and no Mono. A comparison with the input document
    // would therefore fail by design.
    std::string fresh = Converted("xml", "10.1", File("described.bin"), "fresh.xml");
    EXPECT_NE(std::string::npos, fresh.find("xsi:type=\"typens:SimpleTextSymbol\"")) << fresh;
    EXPECT_NE(std::string::npos, fresh.find("<Size>12</Size>")) << fresh;  // a new description's values
    EXPECT_EQ(std::string::npos, fresh.find("Mono")) << fresh;
    for (const char* version : {"10", "10.1"}) {
        SCOPED_TRACE(version);
        // The type has to be given again at each step to a stream, since the root of fresh.xml by
        // itself would make a plain text symbol. This time the document already holds the
        // description's own values, so stream and text repeat exactly.
        std::string stream = Converted("stream", version, File("fresh.xml"), "f.bin", "SimpleTextSymbolDescription");
        std::string back = Converted("xml", version, File("f.bin"), "f.xml");
        EXPECT_EQ(stream, Converted("stream", version, File("f.xml"), "f2.bin", "SimpleTextSymbolDescription"));
        EXPECT_EQ(back, Converted("xml", version, File("f2.bin"), "f2.xml"));
    }
    for (const char* version : {"9.0", "9.2", "9.3"}) {
        // The type is passed here too, so it is the description that is refused at these versions
        // and not a text symbol.
        HostRun run = Convert("stream", version, xml, File("refused"), "SimpleTextSymbolDescription");
        EXPECT_EQ(1, run.exit) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("cannot be stored in a")) << run.err;
    }
    // A document of another type is still refused for that class.
    HostRun other = Convert("stream", "10.1", Put("map.xml", kMapXml), File("other"), "SimpleTextSymbolDescription");
    EXPECT_EQ(1, other.exit);
    EXPECT_NE(std::string::npos, other.err.find("not a SimpleTextSymbolDescription")) << other.err;
}

TEST_F(ConvertTest, RequestDescriptionsRoundTripAtTheVersionsTheyAreStoredIn) {
    for (const ClassDocument& d : kRequestDocuments) RoundTripsWhereStored(d);
}

// The same for the query result and the table information of a service.
TEST_F(ConvertTest, QueryResultsAndTableInformationRoundTripAtTheVersionsTheyAreStoredIn) {
    for (const ClassDocument& d : kTableResultDocuments) RoundTripsWhereStored(d);
}

// The layer, field-domain and cache-dataset information and the
// classification definitions. The cache dataset's documents are typed
// "Extent": convert finds the class from the root's type in the document's
// namespace.
const char kXs[] = " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"";
// The tables of documents keep pointers into strings like this one, taken with c_str() at
// start-up. Within one source file such objects are initialised from top to bottom, so each string
// has to stand above the table that uses it. The leading std::string is needed because two
// character arrays cannot be joined with a plus sign.
const std::string kLayerInfoXml =
    std::string("<LayerID>4</LayerID><Name>Roads</Name><Fields xsi:type=\"typens:Fields\"><Field "
                "xsi:type=\"typens:Field\"><Name>SURFACE</Name><Type>1</Type><Domain "
                "xsi:type=\"typens:CodedValueDomain\"><Name>Surface</Name><CodeName>Paved</CodeName><CodeValue "
                "xsi:type=\"xs:int\"") + kXs +
    ">1</CodeValue></Domain></Field></Fields><CopyrightText>(c)</CopyrightText><SupportsTime>true</SupportsTime>"
    "<TimeInterval>2</TimeInterval><TimeIntervalUnits>keloTimeUnitsHours</TimeIntervalUnits>"
    "<HTMLPopupType>keloServerHTMLPopupTypeAsURL</HTMLPopupType><HasLiveData>true</HasLiveData>";
// The xs prefix is declared on both values, as each declaration reaches only its own element and
// the root made by Document has none.
const std::string kFieldDomainXml =
    std::string("<FieldName>DEPTH</FieldName><Domain xsi:type=\"typens:RangeDomain\"><Name>Depth</Name>"
                "<MinValue xsi:type=\"xs:double\"") + kXs + ">0</MinValue><MaxValue xsi:type=\"xs:double\"" + kXs +
    ">11000</MaxValue></Domain><IsInherited>true</IsInherited>";
const ClassDocument kInformationDocuments[] = {
    {"MapLayerInfo", &CLSID_MapLayerInfo, kLayerInfoXml.c_str(), 0, "<Name>SURFACE</Name>"},
    {"FieldDomainInfo", &CLSID_FieldDomainInfo, kFieldDomainXml.c_str(), 3, "<IsInherited>true</IsInherited>"},
    {"CacheDatasetInfo", &CLSID_CacheDatasetInfo,
     "<Extent xsi:type=\"typens:Envelope\"><XMin>1</XMin><YMin>2</YMin><XMax>3</XMax><YMax>4</YMax></Extent>", 3,
     "<XMax>3</XMax>", "Extent"},
    {"CacheDatasetInfo", &CLSID_CacheDatasetInfo, "<Extent xsi:nil=\"true\"/>", 3, "<Extent xsi:nil=\"true\"/>",
     "Extent"},
    {"ClassBreaksDef", &CLSID_ClassBreaksDef,
     "<BaseSymbol xsi:type=\"typens:SolidFillSymbol\"><Color xsi:type=\"typens:RgbColor\"><Red>1</Red>"
     "<Green>2</Green><Blue>3</Blue></Color></BaseSymbol><ColorRamp xsi:type=\"typens:AlgorithmicColorRamp\">"
     "<Name>Heat</Name><Size>5</Size></ColorRamp><ClassificationField>POP</ClassificationField>"
     "<NormalizationField>AREA</NormalizationField><BreakCount>5</BreakCount>"
     "<NormalizationType>keloNormalizeByField</NormalizationType>"
     "<ClassificationMethod>keloClassifyQuantile</ClassificationMethod>",
     4, "<ClassificationMethod>keloClassifyQuantile</ClassificationMethod>"},
    {"UniqueValuesDef", &CLSID_UniqueValuesDef,
     "<ColorRamp xsi:type=\"typens:AlgorithmicColorRamp\"><Size>3</Size></ColorRamp>"
     "<Fields xsi:type=\"typens:ArrayOfString\"><String>TYPE</String><String>CLASS</String></Fields>"
     "<FieldDelimiter>/</FieldDelimiter>",
     4, "<String>CLASS</String>"},
};

TEST_F(ConvertTest, InformationAndClassificationRoundTripAtTheVersionsTheyAreStoredIn) {
    for (const ClassDocument& d : kInformationDocuments) RoundTripsWhereStored(d);
}

// The tiling scheme, its levels, the cache information and description
// and the SQL syntax information. The SQL syntax information has no
// version check: it converts at every document version.
const std::string kLevelsXml =
    "<LODInfos xsi:type=\"typens:ArrayOfLODInfo\"><LODInfo xsi:type=\"typens:LODInfo\"><LevelID>0</LevelID>"
    "<Scale>50000</Scale><Resolution>13.229</Resolution></LODInfo><LODInfo xsi:type=\"typens:LODInfo\">"
    "<LevelID>1</LevelID><Scale>25000</Scale><Resolution>6.6145</Resolution></LODInfo></LODInfos>";
// The two resolutions disagree on purpose, 96 and 96.5. TileCacheInfoStreamVersions uses this to
// see which of them is kept and how it is rounded.
const std::string kTilingXml = "<TileOrigin xsi:type=\"typens:Point\"><X>-180</X><Y>90</Y></TileOrigin>"
                               "<TileCols>256</TileCols><TileRows>512</TileRows><DPI>96</DPI>"
                               "<PreciseDPI>96.5</PreciseDPI>" + kLevelsXml;
// Kept apart from the element around it, since the same content is used bare, as the body of a
// TileImageInfo document, and wrapped, inside the cache information and the cache description.
const std::string kTileImageElements =
    "<CacheTileFormat>JPEG</CacheTileFormat><CompressionQuality>75</CompressionQuality><Antialiasing>true"
    "</Antialiasing>";
const std::string kTileImageXml =
    "<TileImageInfo xsi:type=\"typens:TileImageInfo\">" + kTileImageElements + "</TileImageInfo>";
// Built at start-up from the strings above, so it must stay below them; moved up, it would read
// strings that are not yet constructed.
const std::string kCacheInfoXml = "<TileCacheInfo xsi:type=\"typens:TileCacheInfo\">" + kTilingXml +
                                  "</TileCacheInfo>" + kTileImageXml +
                                  "<CacheStorageInfo xsi:type=\"typens:CacheStorageInfo\"><StorageFormat>"
                                  "keloMapCacheStorageModeCompact</StorageFormat><PacketSize>128</PacketSize>"
                                  "</CacheStorageInfo>";
// The two layers have different ids and opposite HasCache values. The table looks for the id 3 of
// the second one, which would be missing if only the first entry of the array were kept.
const std::string kCacheDescriptionXml =
    "<TileCacheInfo xsi:type=\"typens:TileCacheInfo\">" + kTilingXml + "</TileCacheInfo>" + kTileImageXml +
    "<LayerCacheInfos xsi:type=\"typens:ArrayOfLayerCacheInfo\"><LayerCacheInfo xsi:type=\"typens:LayerCacheInfo\">"
    "<LayerID>0</LayerID><HasCache>true</HasCache></LayerCacheInfo><LayerCacheInfo "
    "xsi:type=\"typens:LayerCacheInfo\"><LayerID>3</LayerID><HasCache>false</HasCache></LayerCacheInfo>"
    "</LayerCacheInfos><CacheControlInfo xsi:type=\"typens:CacheControlInfo\"><ClientCachingAllowed>true"
    "</ClientCachingAllowed></CacheControlInfo><ServiceType>keloIndividualLayerCaches</ServiceType>";
const std::string kSqlSyntaxXml =
    std::string("<FunctionNames xsi:type=\"typens:PropertySet\"><Key>UPPER</Key><Value xsi:type=\"xs:string\"") +
    kXs + ">UCASE</Value></FunctionNames><SupportedPredicates xsi:type=\"typens:ArrayOfString\"><String>EQ"
    "</String><String>LIKE</String></SupportedPredicates><IdentifierCase>true</IdentifierCase>"
    "<Keywords xsi:type=\"typens:ArrayOfString\"><String>SELECT</String></Keywords>"
    "<InvalidCharacters>;</InvalidCharacters>";
// The first versions differ from part to part: the tiling scheme, its levels and the image
// information start at 9.2, the cache classes that hold them at 9.3, and the storage information
// at 10. The SQL syntax entry starts at index 0, so for it the refusal branch never runs.
const ClassDocument kCacheDocuments[] = {
    {"TileCacheInfo", &CLSID_TileCacheInfo, kTilingXml.c_str(), 1, "<LevelID>1</LevelID>"},
    {"LODInfo", &CLSID_LODInfo, "<LevelID>4</LevelID><Scale>1000</Scale><Resolution>0.26</Resolution>", 1,
     "<Scale>1000</Scale>"},
    {"TileImageInfo", &CLSID_TileImageInfo, kTileImageElements.c_str(), 1,
     "<CompressionQuality>75</CompressionQuality>"},
    {"CacheStorageInfo", &CLSID_CacheStorageInfo,
     "<StorageFormat>keloMapCacheStorageModeExploded</StorageFormat><PacketSize>64</PacketSize>", 3,
     "<StorageFormat>keloMapCacheStorageModeExploded</StorageFormat>"},
    {"CacheControlInfo", &CLSID_CacheControlInfo, "<ClientCachingAllowed>false</ClientCachingAllowed>", 2,
     "<ClientCachingAllowed>false</ClientCachingAllowed>"},
    {"LayerCacheInfo", &CLSID_LayerCacheInfo, "<LayerID>3</LayerID><HasCache>true</HasCache>", 2,
     "<HasCache>true</HasCache>"},
    {"CacheInfo", &CLSID_CacheInfo, kCacheInfoXml.c_str(), 2, "<CompressionQuality>75</CompressionQuality>"},
    {"CacheDescriptionInfo", &CLSID_CacheDescriptionInfo, kCacheDescriptionXml.c_str(), 2,
     "<LayerID>3</LayerID>"},
    {"SQLSyntaxInfo", &CLSID_SQLSyntaxInfo, kSqlSyntaxXml.c_str(), 0, "<String>LIKE</String>"},
};

TEST_F(ConvertTest, CacheAndSqlSyntaxInformationRoundTripAtTheVersionsTheyAreStoredIn) {
    for (const ClassDocument& d : kCacheDocuments) RoundTripsWhereStored(d);
}

// The tiling scheme's stream follows the document version: the words 2, 2,
// 2, 3 from 9.2 on, the DPI a whole number below 10.1 and exact from it.
TEST_F(ConvertTest, TileCacheInfoStreamVersions) {
    fs::path xml = Put("tiling.xml", Document("TileCacheInfo", kTilingXml.c_str()));
    // The first entry only fills the place of 9.0, where the class cannot be stored. The loop
    // starts at index 1, so that the indexes still match kAllVersions.
    const SHORT words[] = {-1, 2, 2, 2, 3};
    for (int v = 1; v < int(std::size(kAllVersions)); ++v) {
        SCOPED_TRACE(kAllVersions[v]);
        std::string stream = Converted("stream", kAllVersions[v], xml, "tiling.bin");
        ASSERT_GE(stream.size(), 22u);
        EXPECT_EQ(I16(words[v]), stream.substr(20, 2));
        std::string back = Converted("xml", kAllVersions[v], File("tiling.bin"), "tiling-back.xml");
        // 96.5 needs the 10.1 stream. The older ones hold a whole number, and 96.5 comes back from
        // them as 97, in the precise element as well.
        EXPECT_NE(std::string::npos, back.find(v == 4 ? "<PreciseDPI>96.5</PreciseDPI>" : "<PreciseDPI>97</PreciseDPI>"))
            << back;
        // The input said 96, but 97 comes back at each of these versions, 10.1 included: the whole
        // number follows the precise value 96.5 and not the DPI element.
        EXPECT_NE(std::string::npos, back.find("<DPI>97</DPI>")) << back;
    }
}

// The layer information's stream ends where its version does: the words
// 1, 2, 2, 11, 17, and the time block only from the 10 documents on.
TEST_F(ConvertTest, MapLayerInfoStreamVersions) {
    fs::path xml = Put("layer.xml", Document("MapLayerInfo", kLayerInfoXml.c_str()));
    // Unlike the tiling scheme, this class can be stored at all five versions, so each entry is
    // used and the loop starts at 0.
    const SHORT words[] = {1, 2, 2, 11, 17};
    for (int v = 0; v < int(std::size(kAllVersions)); ++v) {
        SCOPED_TRACE(kAllVersions[v]);
        std::string stream = Converted("stream", kAllVersions[v], xml, "layer.bin");
        ASSERT_GE(stream.size(), 22u);
        EXPECT_EQ(I16(words[v]), stream.substr(20, 2));
        std::string back = Converted("xml", kAllVersions[v], File("layer.bin"), "layer-back.xml", "MapLayerInfo");
        EXPECT_EQ(v >= 1, back.find("<CopyrightText>(c)</CopyrightText>") != std::string::npos) << back;
        EXPECT_EQ(v >= 3, back.find("<TimeIntervalUnits>keloTimeUnitsHours</TimeIntervalUnits>") != std::string::npos)
            << back;
        EXPECT_EQ(v >= 4, back.find("<HasLiveData>true</HasLiveData>") != std::string::npos) << back;
    }
}

// The legend classes take part in no version check: each converts at every
// document version, to one stream version, and back unchanged.
TEST_F(ConvertTest, LegendClassesAtEveryDocumentVersion) {
    // Each legend level wraps the one before: this image goes into a legend class, the class into
    // a group, the group into the legend information. One set of values is therefore checked at
    // each depth, for instance the image height 14 read back through the whole legend information.
    const std::string image =
        "<SymbolImage xsi:type=\"typens:ImageResult\"><ImageURL>http://h/v/_vnt_leg1.png</ImageURL>"
        "<ImageHeight>14</ImageHeight><ImageWidth>34</ImageWidth><ImageDPI>96</ImageDPI></SymbolImage>"
        "<TransparentColor xsi:type=\"typens:RgbColor\"><Red>254</Red><Green>255</Green><Blue>255</Blue>"
        "</TransparentColor>";
    const std::string legendClass = "<Label>Roads</Label><Description>Main</Description>" + image;
    const std::string group = "<LegendClasses xsi:type=\"typens:ArrayOfMapServerLegendClass\">"
                              "<MapServerLegendClass xsi:type=\"typens:MapServerLegendClass\">" + legendClass +
                              "</MapServerLegendClass></LegendClasses><Heading>Transport</Heading>";
    // One stream version per class is enough, as these classes write the same one for all
    // documents; the legend information has 2 and the others have 1.
    struct Case {
        const char* className;
        std::string xml;
        SHORT streamVersion;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"MapServerLegendClass", legendClass, 1, {"<Label>Roads</Label>", "<ImageWidth>34</ImageWidth>", "<Red>254</Red>"}},
        {"MapServerLegendGroup", group, 1, {"<Heading>Transport</Heading>", "<Description>Main</Description>"}},
        {"MapServerLegendInfo",
         "<LayerID>3</LayerID><Name>Streets</Name><LegendGroups xsi:type=\"typens:ArrayOfMapServerLegendGroup\">"
         "<MapServerLegendGroup xsi:type=\"typens:MapServerLegendGroup\">" + group + "</MapServerLegendGroup>"
         "</LegendGroups>",
         2, {"<LayerID>3</LayerID>", "<Heading>Transport</Heading>", "<ImageHeight>14</ImageHeight>"}},
        {"MapServerLegendPatch",
         "<Width>20</Width><Height>10</Height><ImageDPI>192</ImageDPI>"
         "<LinePatch xsi:type=\"typens:LinePatch\"><Name>zig</Name></LinePatch>"
         "<AreaPatch xsi:type=\"typens:AreaPatch\"><Name>box</Name></AreaPatch>",
         1, {"<ImageDPI>192</ImageDPI>", "<Name>zig</Name>", "<Name>box</Name>"}},
    };
    for (const Case& c : cases) {
        fs::path xml = Put(std::string(c.className) + ".xml", Document(c.className, c.xml.c_str()));
        const GrivexClassEntry* entry = nullptr;
        for (const GrivexClassEntry& e : GRIVEX_CLASSES)
            if (String(e.className).ToUtf8() == c.className) entry = &e;
        ASSERT_TRUE(entry) << c.className;
        for (const char* version : kAllVersions) {
            SCOPED_TRACE(std::string(c.className) + " at " + version);
            std::string stream = Converted("stream", version, xml, "legend.bin");
            ASSERT_GE(stream.size(), 22u);
            EXPECT_EQ(I16(c.streamVersion), stream.substr(20, 2));
            // This converts the document once more, which repeats the stream made above, but adds
            // the check of the class identifier and of the second pass.
            std::string back = RoundTrip(version, xml, *entry->clsid);
            for (const std::string& part : c.kept) EXPECT_NE(std::string::npos, back.find(part)) << back;
        }
    }
}

// A group-layer description's record converts to the XML of a layer
// description (the type both write) from the 10 documents on, and is
// refused before.
TEST_F(ConvertTest, GroupLayerDescriptionWritesLayerDescriptionXml) {
    // A layer description can be stored at each version, so its stream can serve as raw material
    // even at the versions where the group-layer description is refused.
    fs::path xml = Put("layer.xml", Document("LayerDescription", "<LayerID>4</LayerID><Visible>false</Visible>"));
    for (int v = 0; v < int(std::size(kAllVersions)); ++v) {
        const char* version = kAllVersions[v];
        SCOPED_TRACE(version);
        std::string layer = Converted("stream", version, xml, "layer.bin");
        // substr(16) throws if the stream is shorter than 16 bytes, so the length is made certain
        // first.
        ASSERT_GE(layer.size(), 16u);
        // The group's record is made from the layer's by exchanging the first 16 bytes. This works
        // because both classes store their data alike: the size and everything after it are taken
        // over unchanged.
        fs::path group = Put("group.bin", GuidBytes(CLSID_GroupLayerDescription) + layer.substr(16));
        HostRun run = Convert("xml", version, group, File("group.xml"));
        if (v < 3) {
            EXPECT_EQ(1, run.exit) << run.err;
            // The message must name the group-layer description: the layer description itself
            // would have been accepted at this version.
            EXPECT_NE(std::string::npos, run.err.find("GroupLayerDescription cannot be stored in a")) << run.err;
            continue;
        }
        EXPECT_EQ(0, run.exit) << run.err;
        // The whole text is compared, so nothing in the output tells the two classes apart, not
        // even the root's type.
        EXPECT_EQ(Converted("xml", version, File("layer.bin"), "layer.xml"), ReadAll(File("group.xml")));
    }
}

// A centre-and-scale area read with a final extent stores that extent, but a
// stream does not say it is final: loaded, the area computes it again, so
// its XML then holds only the centre and the scale.
TEST_F(ConvertTest, CenterAndScaleWithAFinalExtent) {
    const std::string xml =
        "<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
        "xsi:type=\"k:CenterAndScale\"><Center xsi:type=\"k:Point\"><X>5</X><Y>6</Y></Center><Scale>500</Scale>"
        "<Extent xsi:type=\"k:Envelope\"><XMin>1</XMin><YMin>2</YMin><XMax>3</XMax><YMax>4</YMax></Extent></R>\n";
    for (const char* version : kAllVersions) {
        SCOPED_TRACE(version);
        std::string stream = Converted("stream", version, Put("final.xml", xml), "final.bin");
        const double xmin = 1;
        // Eight bytes equal to the extent's XMin, the double 1, have to be somewhere in the
        // stream. The centre and the scale use other numbers (5, 6 and 500), so the match speaks
        // for the extent.
        EXPECT_NE(std::string::npos, stream.find(std::string(reinterpret_cast<const char*>(&xmin), 8)));
        std::string back = Converted("xml", version, File("final.bin"), "final-back.xml");
        EXPECT_NE(std::string::npos, back.find("<Scale>500</Scale>")) << back;
        // The search stops before the closing bracket, so an Extent written with attributes, typed
        // or nil, would be found as well.
        EXPECT_EQ(std::string::npos, back.find("<Extent")) << back;
    }
}

// Joins nested 300 deep, as a stream and as XML, are refused with exit 1.
TEST_F(ConvertTest, JoinsNestedTooDeepAreRefused) {
    // After the left side: the right side's null record, two empty keys and
    // the join type, all zeros.
    const std::string rest(20 + 4 + 4 + 4, '\0');
    // The innermost join: its version word, a null record of 20 zero bytes as the left side, and
    // the rest. That makes 2 + 20 + 32 = 54 bytes.
    std::string data = I16(1) + std::string(20, '\0') + rest;
    // Built from the inside out, because each record has to state the size of the data it
    // contains. A pass puts the join so far into a new one as its left side and adds 2 + 16 + 4 +
    // 32 = 54 bytes. The innermost join and 299 passes make 300 levels and 16200 bytes.
    for (int i = 1; i < 300; ++i) {
        LONG size = LONG(data.size());
        data = I16(1) + GuidBytes(CLSID_JoinTableSourceDescription) +
               std::string(reinterpret_cast<const char*>(&size), 4) + data + rest;
    }
    // The outermost join needs an identifier and a size as well to be a complete record. All sizes
    // are right, so the depth is the only thing wrong with this stream.
    LONG size = LONG(data.size());
    fs::path stream = Put("deep.bin", GuidBytes(CLSID_JoinTableSourceDescription) +
                                          std::string(reinterpret_cast<const char*>(&size), 4) + data);
    HostRun run = Convert("xml", "10.1", stream, File("deep.xml"));
    EXPECT_EQ(1, run.exit) << run.err;
    // From a stream the depth is reported as corrupt data, while the same nesting in XML below
    // gets a message of its own about the depth.
    EXPECT_NE(std::string::npos, run.err.find("corrupt")) << run.err;
    EXPECT_FALSE(fs::exists(File("deep.xml")));

    std::string open, close;
    // Each pass adds an opening tag and a matching closing one. Together with the root, itself a
    // join, this makes 301 nested joins.
    for (int i = 0; i < 300; ++i) {
        open += "<LeftSourceDescription xsi:type=\"typens:JoinTableSourceDescription\">";
        close = "</LeftSourceDescription>" + close;
    }
    fs::path xml = Put("deep.xml", Document("JoinTableSourceDescription", (open + close).c_str()));
    run = Convert("stream", "10.1", xml, File("deep2.bin"));
    EXPECT_EQ(1, run.exit) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("deeper")) << run.err;
    EXPECT_FALSE(fs::exists(File("deep2.bin")));
}

// The type the root records picks the class; --type is the fallback for a
// root that records none, and a document of another class is refused.
TEST_F(ConvertTest, TypeIsTheFallbackForAnUntypedRoot) {
    std::string untyped = kServiceXml;
    // Only the attribute goes, together with the space in front of it, so the document stays
    // well-formed and the root keeps its name.
    untyped.replace(untyped.find(" xsi:type=\"typens:MapServerInfo\""),
                    std::strlen(" xsi:type=\"typens:MapServerInfo\""), "");
    fs::path xml = Put("untyped.xml", untyped);
    std::string stream = Converted("stream", "10.1", xml, "out.bin", "MapServerInfo");
    EXPECT_EQ(GuidBytes(CLSID_MapServerInfo), stream.substr(0, 16));
    // The root is still called MapServerInfo, but the name of an element is not used to find a
    // class; with neither a recorded type nor --type the conversion fails.
    HostRun without = Convert("stream", "10.1", xml, File("none.bin"));
    EXPECT_NE(0, without.exit);
    EXPECT_NE(std::string::npos, without.err.find("not known")) << without.err;

    // A recorded type is not overridden: --type with another class is an error that names both, so
    // a mistyped option cannot produce a stream of the wrong class.
    HostRun other = Convert("stream", "10.1", Put("typed.xml", kMapXml), File("typed.bin"), "MapServerInfo");
    EXPECT_EQ(1, other.exit);
    EXPECT_NE(std::string::npos, other.err.find("holds a MapDescription, not a MapServerInfo")) << other.err;
    EXPECT_FALSE(fs::exists(File("typed.bin")));
}

// Bad input: a message on stderr naming the trouble, a non-zero exit, no
// output file, and nothing from the sanitizers.
// The text element at every version the host writes: the stream version
// 8 (6 belongs to the oldest documents only), its text, symbol and point
// kept; the graphics-layer scale has no XML form and is refused both ways.
TEST_F(ConvertTest, TextElementAtEveryDocumentVersionAndTheScaleHasNoXml) {
    // The Scale element here belongs to the text element and is unrelated to the graphics-layer
    // scale tried at the end of this test. The geometry has two points and the symbol a size and
    // an angle, so that nested objects are covered too.
    const std::string element =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextElement "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
        "xsi:type=\"k:TextElement\"><Name>n1</Name><Type>Text</Type><AutoTransform>true</AutoTransform>"
        "<ReferenceScale>2500</ReferenceScale><Text>Main street</Text><Scale>true</Scale>"
        "<Symbol xsi:type=\"k:TextSymbol\"><Size>12</Size><Angle>30</Angle></Symbol>"
        "<TextGeometry xsi:type=\"k:Polyline\"><Points>0,0 10,5</Points></TextGeometry>"
        "<Locked>false</Locked></TextElement>\n";
    fs::path xml = Put("element.xml", element);
    for (const char* version : kAllVersions) {
        SCOPED_TRACE(version);
        std::string stream = Converted("stream", version, xml, "element.bin");
        // 22 bytes of header and version word and 4 at the end: a longer stream makes sure that
        // the two checks below look at different bytes.
        ASSERT_GT(stream.size(), 26u);
        EXPECT_EQ(I16(8), stream.substr(20, 2));
        // The record closes with four 0xFF bytes, which read as a LONG are -1.
        EXPECT_EQ(std::string(4, '\xFF'), stream.substr(stream.size() - 4));
        std::string back = RoundTrip(version, xml, CLSID_TextElement);
        for (const char* kept : {"<Text>Main street</Text>", "<Points>0,0 10,5</Points>", "<Size>12</Size>",
                                 "<ReferenceScale>2500</ReferenceScale>"})
            EXPECT_NE(std::string::npos, back.find(kept)) << back;
    }

    std::string scale = GuidBytes(CLSID_GraphicsLayerScale);
    // The data is the 2-byte version word and 12 zero bytes, 14 in all. The size has to match, or
    // the record would be refused for being damaged and not for lacking an XML form.
    const LONG size = 14;
    scale += std::string(reinterpret_cast<const char*>(&size), 4) + I16(2) + std::string(12, '\0');
    const std::string scaleXml =
        "<GraphicsLayerScale xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:GraphicsLayerScale\"/>";
    // Each pair is a direction and an input that suits it, the record for XML and the document for
    // a stream. The message about XML is expected from both.
    for (const auto& [to, input] : {std::pair<std::string, fs::path>{"xml", Put("scale.bin", scale)},
                                    std::pair<std::string, fs::path>{"stream", Put("scale.xml", scaleXml)}}) {
        // Removed first, so that the check at the end of the pass speaks about this run alone.
        fs::remove(File("scale.out"));
        HostRun run = Convert(to, "10.1", input, File("scale.out"));
        EXPECT_EQ(1, run.exit) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("XML")) << run.err;
        EXPECT_FALSE(fs::exists(File("scale.out")));
    }
}

// A text element split into one part per word keeps its parts, in order,
// and its multi-part text path at every version.
TEST_F(ConvertTest, ASplitTextElementAtEveryDocumentVersion) {
    // Two paths that do not touch, 0 to 10 and 12 to 20, stand for the two words. The gap between
    // them makes the parts distinguishable in the output.
    const std::string element =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextElement "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
        "xsi:type=\"k:TextElement\"><Text>one two</Text>"
        "<Symbol xsi:type=\"k:TextSymbol\"><TextPath xsi:type=\"k:MultiPartTextPath\"/></Symbol>"
        "<TextGeometry xsi:type=\"k:MultiPartTextGeometry\">"
        "<Geometry xsi:type=\"k:Path\"><Points>0,0 10,0</Points></Geometry>"
        "<Geometry xsi:type=\"k:Path\"><Points>12,0 20,0</Points></Geometry></TextGeometry>"
        "<Locked>false</Locked></TextElement>\n";
    fs::path xml = Put("split.xml", element);
    for (const char* version : kAllVersions) {
        SCOPED_TRACE(version);
        std::string back = RoundTrip(version, xml, CLSID_TextElement);
        const size_t first = back.find("<Points>0,0 10,0</Points>"), second = back.find("<Points>12,0 20,0</Points>");
        EXPECT_NE(std::string::npos, first) << back;
        EXPECT_NE(std::string::npos, second) << back;
        // The positions in the text stand for the order of the parts. If one of them is not found,
        // the checks before this one have already failed the test.
        EXPECT_LT(first, second);
        // The type names are searched for from the colon on, so the match does not depend on the
        // namespace prefix the host writes.
        for (const char* kept : {":MultiPartTextGeometry\"", ":MultiPartTextPath\"",
                                 "<Text>one two</Text>"})
            EXPECT_NE(std::string::npos, back.find(kept)) << back;
    }
}

// The paragraph text element at every version the host writes: stream
// version 1 with the text element's version 8 inside, its frame, columns
// and decorations kept.
TEST_F(ConvertTest, ParagraphTextElementAtEveryDocumentVersion) {
    // The element has a border and a shadow but no background, and the number of columns, the gap
    // and the margin all differ, so values that changed places would be noticed.
    const std::string element =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ParagraphTextElement "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
        "xsi:type=\"k:ParagraphTextElement\"><Name>p1</Name><Type>Text</Type><AutoTransform>false</AutoTransform>"
        "<ReferenceScale>0</ReferenceScale><Text>Three columns</Text><Scale>true</Scale>"
        // Reading does not give the symbol the text: the document gives it.
        "<Symbol xsi:type=\"k:TextSymbol\"><Size>9</Size><Text>Three columns</Text></Symbol>"
        "<TextGeometry xsi:type=\"k:Polygon\"><Points>0,0 0,50 100,50 100,0 0,0</Points></TextGeometry>"
        "<Locked>false</Locked><FrameBorder xsi:type=\"k:SymbolBorder\"><HorizontalGap>2</HorizontalGap>"
        "<VerticalGap>2</VerticalGap></FrameBorder><FrameShadow xsi:type=\"k:SymbolShadow\">"
        "<HorizontalOffset>3</HorizontalOffset><VerticalOffset>-3</VerticalOffset></FrameShadow>"
        "<ColumnGap>10</ColumnGap><ColumnCount>3</ColumnCount><Margin>4</Margin></ParagraphTextElement>\n";
    fs::path xml = Put("paragraph.xml", element);
    for (const char* version : kAllVersions) {
        SCOPED_TRACE(version);
        std::string stream = Converted("stream", version, xml, "paragraph.bin");
        ASSERT_GT(stream.size(), 22u);
        // This word is the paragraph element's own. The text element's version lies deeper in the
        // data and is not looked at here.
        EXPECT_EQ(I16(1), stream.substr(20, 2));
        std::string back = RoundTrip(version, xml, CLSID_ParagraphTextElement);
        for (const char* kept : {"<Text>Three columns</Text>", "<ColumnCount>3</ColumnCount>", "<Margin>4</Margin>",
                                 "<HorizontalOffset>3</HorizontalOffset>", "<HorizontalGap>2</HorizontalGap>",
                                 "<Points>0,0 0,50 100,50 100,0 0,0</Points>"})
            EXPECT_NE(std::string::npos, back.find(kept)) << back;
        // The frame part that was not in the document must not be invented on the way.
        EXPECT_EQ(std::string::npos, back.find("FrameBackground")) << back;
    }
}

TEST_F(ConvertTest, BadInputIsRefusedCleanly) {
    fs::path xml = Put("service.xml", kServiceXml);
    std::string stream = Converted("stream", "10.1", xml, "good.bin");
    // Together with the cuts below: 10 bytes end inside the 20-byte header, while half of a stream
    // of more than 40 bytes is at least 20, so that cut falls in the object's data and gives the
    // other message.
    ASSERT_GT(stream.size(), 40u);
    std::string newer = stream;
    // Offset 20 is the version word. 12 is one more than the 11 that the class writes for 10.1
    // documents, and everything else in the record stays as it was.
    newer.replace(20, 2, I16(12));
    std::string unknownWord = kServiceXml;
    // The word itself is 10 characters long. Its replacement has the form of a unit name but is
    // not one the reader knows.
    unknownWord.replace(unknownWord.find("keloMeters"), 10, "keloParsecs");
    std::string unknownType = kServiceXml;
    // 20 is the length of the prefix, the colon and the class name. The first match is the value
    // of the type attribute, so the element names are left alone.
    unknownType.replace(unknownType.find("typens:MapServerInfo"), 20, "typens:NoSuchClass");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        // 1 means that the conversion was tried and failed, 2 that the command line itself was
        // wrong. A script can rely on the difference, so both are checked exactly.
        int exit;
    };
    // The cases built with this helper write to the same output name, which is the one the loop
    // removes beforehand and looks for afterwards.
    auto convert = [&](const char* to, const std::string& in, const char* type = nullptr) {
        std::vector<std::string> args = {"convert", "--to", to, "--version", "10.1"};
        if (type) args.insert(args.end(), {"--type", type});
        args.insert(args.end(), {in, File("out").string()});
        return args;
    };
    // All the input files are written while this list is built, before the first run, so each
    // needs a name of its own. The last four cases name files a and b that need not exist: the
    // command line is refused first. The null record is 20 zero bytes, an empty class identifier
    // and a size of zero, which is complete but holds no object to write.
    const std::vector<Case> cases = {
        {"missing file", convert("stream", File("nothing.xml").string()), "cannot read", 1},
        {"malformed XML", convert("stream", Put("bad.xml", "<MapServerInfo><Name>").string()), "well-formed", 1},
        {"not XML at all", convert("stream", Put("binary.xml", stream).string()), "ill-formed UTF-8 at byte offset", 1},
        {"unknown type in the document", convert("stream", Put("type.xml", unknownType).string()), "not known", 1},
        {"unknown --type", convert("stream", xml.string(), "NoSuchClass"), "unknown type", 1},
        {"unknown word", convert("stream", Put("word.xml", unknownWord).string()), "XML word", 1},
        {"stream read as the wrong class", convert("xml", File("good.bin").string(), "MapDescription"),
         "not a MapDescription", 1},
        {"empty stream", convert("xml", Put("empty.bin", "").string()), "truncated", 1},
        {"truncated header", convert("xml", Put("header.bin", stream.substr(0, 10)).string()), "truncated", 1},
        {"truncated object", convert("xml", Put("cut.bin", stream.substr(0, stream.size() / 2)).string()),
         "cannot load", 1},
        {"truncated by one byte", convert("xml", Put("short.bin", stream.substr(0, stream.size() - 1)).string()),
         "cannot load", 1},
        {"bytes after the record", convert("xml", Put("tail.bin", stream + "junk").string()), "after its object", 1},
        {"null record", convert("xml", Put("null.bin", std::string(20, '\0')).string()), "null object", 1},
        {"newer stream version", convert("xml", Put("newer.bin", newer).string()), "newer", 1},
        {"XML given as a stream", convert("xml", xml.string()), "cannot load", 1},
        {"unknown version", {"convert", "--to", "xml", "--version", "8.1", "a", "b"}, "document version", 2},
        {"unknown direction", {"convert", "--to", "json", "--version", "10", "a", "b"}, "stream or xml", 2},
        {"missing output", {"convert", "--to", "xml", "--version", "10", "a"}, "one input and one output", 2},
        {"missing direction", {"convert", "--version", "10", "a", "b"}, "--to is missing", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(File("out"));
        HostRun run = Host(c.args);
        EXPECT_EQ(c.exit, run.exit) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        // A sanitizer names itself in its report on stderr. Without this check such a report could
        // go unnoticed in a run that ends with the expected exit code and message anyway.
        EXPECT_EQ(std::string::npos, run.err.find("Sanitizer")) << run.err;
        EXPECT_FALSE(fs::exists(File("out")));
    }
}

// The dimension shape, style and style collection are stored only in
// streams: convert refuses them in both directions with a message.
TEST_F(ConvertTest, StreamOnlyClassesAreRefused) {
    auto i32 = [](LONG v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    auto f64 = [](double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    // Puts the identifier and the size in front of the data. The size is taken from the data
    // itself, so the fields below can be changed without counting bytes.
    auto record = [&](const CLSID& clsid, const std::string& data) {
        return GuidBytes(clsid) + i32(LONG(data.size())) + data;
    };
    const std::string null(20, '\0'), empty = i32(0);
    // Version word, four null records and two doubles. The fields carry no names in the stream,
    // only their order and width, so nothing may be left out here.
    std::string shape = I16(1) + null + null + null + null + f64(1.5707963267948966) + f64(0);
    // LONG and SHORT fields alternate, and one written with the wrong width would shift everything
    // after it. The order follows what the class reads.
    std::string style = I16(1) + i32(-1) + empty + null + null + null + null + i32(0) + i32(0) + i32(0) + f64(0) +
                        f64(0) + i32(2) + f64(0) + I16(0) + null + i32(0) + I16(-1) + i32(3) + I16(0) + i32(2) +
                        empty + empty + empty + empty + i32(1) + I16(-1) + I16(-1) + f64(0);
    // The collection contains a complete record of the style above, with its own identifier and
    // size, between two LONG values.
    std::string styles = I16(1) + i32(1) + record(CLSID_DimensionStyle, style) + i32(0);
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"DimensionShape", record(CLSID_DimensionShape, shape)},
        {"DimensionStyle", record(CLSID_DimensionStyle, style)},
        {"DimensionStyles", record(CLSID_DimensionStyles, styles)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(File("out"));
        HostRun run = Convert("xml", "10.1", Put("dim.bin", c.stream), File("out"));
        EXPECT_EQ(1, run.exit) << run.err;
        // The expected reason is the missing XML form and not a failure to load.
        EXPECT_NE(std::string::npos, run.err.find(std::string(c.name) + " has no XML form")) << run.err;
        EXPECT_FALSE(fs::exists(File("out")));

        std::string type = c.name;
        std::string xml = "<" + type + " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:typens=\"urn:kelo:tolvar:schemas:10.1\" xsi:type=\"typens:" + type + "\"/>";
        // Once the class comes from --type, with a map description as input, and once from the
        // root's type with no option. In the first run the message still names the class asked
        // for, so that class is turned down before the mismatch with the document is reported.
        for (const std::string& given : {type, std::string()}) {
            run = Convert("stream", "10.1", Put("dim.xml", given.empty() ? xml : kMapXml), File("out"), given);
            EXPECT_EQ(1, run.exit) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(type + " has no XML form")) << run.err;
            EXPECT_FALSE(fs::exists(File("out")));
        }
    }
}

// The demo command: registers, lists every class as its object reports
// itself, and with --unregister leaves no class behind in the registry.
using DemoTest = ConvertTest;

TEST_F(DemoTest, ListsEveryClassWithItsProgIdAndUnregisters) {
    HostRun run = Host({"demo", "--unregister"});
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("", run.err);
    for (size_t i = 0; i < std::size(GRIVEX_CLASSES); ++i) {
        const GrivexClassEntry& entry = GRIVEX_CLASSES[i];
        std::string name = String(entry.className).ToUtf8();
        SCOPED_TRACE(name);
        char row[256];
        // The row begins with a line break so that it can match only at the start of a line;
        // otherwise the row for index 1 could be found inside a line with other text before it.
        // The width of 34 and the two spaces have to agree with the format the demo prints.
        std::snprintf(row, sizeof row, "\n%3zu  %-34s %s  keloTolvar.%s.1\n", i, name.c_str(),
                      Guid(*entry.clsid).ToString().ToUtf8().c_str(), name.c_str());
        EXPECT_NE(std::string::npos, run.out.find(row)) << row;
    }
    // The count is written out, so a class added to the table needs this number changed, while the
    // loop above follows the table by itself.
    EXPECT_NE(std::string::npos, run.out.find("109 of 109 classes created and released; the library can be unloaded."));
    // Each conversion of the demo gives its XML back unchanged.
    for (const char* title : {"Map description", "Service description", "Join of a table and a query-table source",
                              "Time query filter", "Cache description"}) {
        size_t at = run.out.find(std::string(title) + ": XML -> ");
        ASSERT_NE(std::string::npos, at) << title;
        // Cut at the end of the line, so that the ending checked next belongs to this conversion
        // and not to a later one in the output.
        std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("stream -> XML: unchanged")) << line;
    }
    // The legend: three swatches of their sizes, in a directory that goes
    // again afterwards.
    for (const char* swatch : {"Parks     34 x 14  pixels", "Rivers    27 x 14  pixels", "Wells     27 x 14  pixels"})
        EXPECT_NE(std::string::npos, run.out.find(swatch)) << swatch;
    size_t legend = run.out.find("Legend \"Land use\" rendered into ");
    ASSERT_NE(std::string::npos, legend);
    legend += std::strlen("Legend \"Land use\" rendered into ");
    // The directory is read from the output itself: it is the text after the title up to the next
    // colon, so the path may not contain a colon.
    const std::string directory = run.out.substr(legend, run.out.find(':', legend) - legend);
    EXPECT_NE(std::string::npos, run.out.find("Removed " + directory + "\n"));
    // Both are needed: the line above shows that the demo says it removed the directory, this one
    // that it is really gone.
    EXPECT_FALSE(fs::exists(directory)) << directory;
    EXPECT_NE(std::string::npos, run.out.find("http://localhost/legend/_vnt_leg"));
    // The paragraph: a PNG of the size asked, beside the host.
    const std::string drawn = "Paragraph text element drawn into ";
    size_t paragraph = run.out.find(drawn);
    ASSERT_NE(std::string::npos, paragraph) << run.out;
    paragraph += drawn.size();
    // The path ends at the space and bracket that open the size, which is checked further down.
    const std::string png = run.out.substr(paragraph, run.out.find(" (", paragraph) - paragraph);
    EXPECT_EQ("paragraph.png", fs::path(png).filename().string());
    // The eight bytes that open a PNG file. Comparing them shows that an image was written and not
    // merely a file of that name.
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), ReadAll(png).substr(0, 8)) << png;
    // The search starts at the path, so a size printed earlier in the output cannot satisfy it.
    EXPECT_NE(std::string::npos, run.out.find("(400x160 pixels, ", paragraph));
    std::string registry = ReadAll(File("registry.txt"));
    // This has to hold first. If the demo had used another registry, this file would lack the
    // class entries for that reason alone, and the two checks below would pass without proving
    // anything.
    EXPECT_NE(std::string::npos, registry.find("kelo-registry")) << "the demo wrote to another registry";
    EXPECT_EQ(std::string::npos, registry.find("keloTolvar"));
    // Together these two cover the ProgIDs and the server entries under the class identifiers, so
    // neither kind of key may be left behind.
    EXPECT_EQ(std::string::npos, registry.find("InprocServer32"));
}

TEST_F(DemoTest, ALibraryThatCannotBeLoadedIsAFailure) {
    // The option for the library stands before the command, and the path lies in the test's own
    // directory, where no such file was made.
    HostRun run = Host({"--library", File("missing.so").string(), "demo"});
    EXPECT_EQ(1, run.exit);
    EXPECT_NE(std::string::npos, run.err.find("cannot load")) << run.err;
    // Nothing may be printed to stdout: the demo must not start its listing before the library is
    // loaded.
    EXPECT_EQ("", run.out);
}

}  // namespace
