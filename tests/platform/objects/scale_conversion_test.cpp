// The map library's factor between a map scale and a resolution: 0.0254 /
// (DPI x metres per map unit), the unit being the one the reference's text
// names; refused for no reference, an unknown unit or an unusable DPI.
#include <cmath>
#include <limits>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/sallowe.h"

using namespace datafix;

namespace {

const char16_t kMetresWkt[] = u"PROJCS[\"m\",GEOGCS[\"g\",UNIT[\"Degree\",0.0174532925]],UNIT[\"Meter\",1.0]]";

Ref<ISpatialReference> Reference(const char16_t* wkt) {
    Ref<ISpatialReference> r = Make<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(r->put_WKT(B(wkt)), S_OK);
    return r;
}

TEST(ScaleToMapConversion, FactorOfTheReferencesUnit) {
    struct Case {
        const char16_t* wkt;
        double dpi, factor;
    };
    const Case cases[] = {
        {kMetresWkt, 96, 0.0254 / 96},
        {kMetresWkt, 96.5, 0.0254 / 96.5},
        {u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D\",SPHEROID[\"S\",6378137.0,298.257]],UNIT[\"Degree\",0.0174532925]]", 96,
         0.0254 / (96 * 111319.49079327357)},
        {u"PROJCS[\"x\",GEOGCS[\"g\",UNIT[\"Degree\",0.01745]],UNIT[\"Foot_US\",0.3048006096]]", 72,
         0.0254 / (72 * 0.3048)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.wkt).ToUtf8());
        double factor = -1;
        ASSERT_EQ(ScaleToMapConversion(Reference(c.wkt).get(), c.dpi, &factor), S_OK);
        EXPECT_DOUBLE_EQ(factor, c.factor);
    }
    // Scale 1000 at 96 DPI in metres is a resolution of 0.2645833...
    double factor = 0;
    ASSERT_EQ(ScaleToMapConversion(Reference(kMetresWkt).get(), 96, &factor), S_OK);
    EXPECT_NEAR(1000 * factor, 0.26458333333333334, 1e-15);
}

TEST(ScaleToMapConversion, Refusals) {
    Ref<ISpatialReference> metres = Reference(kMetresWkt);
    double factor = -1;
    EXPECT_EQ(ScaleToMapConversion(nullptr, 96, &factor), E_POINTER);
    EXPECT_EQ(factor, 0.0);
    EXPECT_EQ(ScaleToMapConversion(metres.get(), 96, nullptr), E_POINTER);
    for (double dpi : {0.0, -96.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        factor = -1;
        EXPECT_EQ(ScaleToMapConversion(metres.get(), dpi, &factor), E_INVALIDARG) << dpi;
        EXPECT_EQ(factor, 0.0);
    }
    // A unit the reference's text does not name (a factory code alone says none).
    Ref<ISpatialReference> codeOnly = Make<ISpatialReference>(CLSID_SpatialReference);
    codeOnly->put_FactoryCode(3857);
    EXPECT_EQ(ScaleToMapConversion(codeOnly.get(), 96, &factor), E_FAIL);
    EXPECT_EQ(ScaleToMapConversion(Reference(u"PROJCS[\"x\",UNIT[\"Chain\",20.1168]]").get(), 96, &factor), E_FAIL);
    // A DPI so large that no factor above 0 is left (DPI x metres overflows).
    Ref<ISpatialReference> degrees = Reference(u"GEOGCS[\"g\",UNIT[\"Degree\",0.0174532925]]");
    EXPECT_EQ(ScaleToMapConversion(degrees.get(), 1e308, &factor), E_FAIL);
    EXPECT_EQ(factor, 0.0);
}

}  // namespace
