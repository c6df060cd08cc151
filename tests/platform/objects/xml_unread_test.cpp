// The stand-ins tell the XML reader which objects they could not take: an
// item of another kind in a list is reported as not read, the items kept
// and a held object of the right kind are not.
#include "objects_test_util.h"

namespace {

TEST(XmlUnread, ItemsAndObjectsOfAnotherKindAreReportedAsNotTaken) {
    const std::u16string xml =
        u"<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
        u"xsi:type=\"k:ArrayOfGraphicElement\">"
        u"<GraphicElement xsi:type=\"k:RectangleElement\"><Geometry xsi:type=\"k:Envelope\"><XMin>1</XMin>"
        u"</Geometry></GraphicElement>"
        u"<GraphicElement xsi:type=\"k:Envelope\"><XMin>2</XMin></GraphicElement>"
        u"<GraphicElement xsi:type=\"k:RectangleElement\"><Geometry xsi:type=\"k:Point\"><X>1</X></Geometry>"
        u"</GraphicElement></R>";
    Ref<IXMLSerializeData> reader;
    ASSERT_EQ(XmlCreateReader(xml.c_str(), &reader), S_OK);
    Ref<IGraphicElements> elements;
    ASSERT_EQ(XmlReaderReadObject(reader.get(), nullptr, nullptr, IID_IGraphicElements, elements.out()), S_OK);
    LONG count = 0;
    elements->get_Count(&count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(XmlReaderGetUnread(reader.get(), &count), S_OK);
    const std::pair<std::u16string, LONG> expected[] = {
        {u"R/GraphicElement[2]", XML_UNREAD_NOT_TAKEN},
        {u"R/GraphicElement[3]/Geometry", XML_UNREAD_NOT_TAKEN},
    };
    ASSERT_EQ(count, LONG(std::size(expected)));
    for (LONG i = 0; i < count; ++i) {
        BString path;
        LONG why = 0;
        ASSERT_EQ(XmlReaderGetUnreadElement(reader.get(), i, &path, &why), S_OK);
        EXPECT_TRUE(path == expected[i].first.c_str()) << i;
        EXPECT_EQ(why, expected[i].second) << i;
    }
}

}  // namespace
