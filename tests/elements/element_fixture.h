// What the text element tests share: a fixture that checks the module lock
// and puts the workspace back to editable, new elements, geometries, symbols
// and displays whose point conversion is known, and the measures of the
// DejaVu Sans face the stand-in text symbol sets text in.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "../framework/module_lock_test.h"
#include "elements/text_element.h"
#include "platform/wistane_elements.h"
#include "value_test.h"

namespace grivex::test {

// DejaVu Sans at 10 points (2048 units per em).
inline constexpr double kAdvanceX = 1403.0 / 2048 * 10;
inline constexpr double kAscender = 1901.0 / 2048 * 10, kDescender = 483.0 / 2048 * 10;
inline constexpr double kLineHeight = kAscender + kDescender;

class ElementTest : public ModuleLockTest {
protected:
    void TearDown() override {
        WistaneTestSetWorkspaceEditable(true);
        ModuleLockTest::TearDown();
    }
};

inline ComPtr<ITextElement> NewElement() { return Create<ITextElement>(CLSID_TextElement); }

inline ComPtr<IPoint> PointAt(double x, double y) {
    ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
inline ComPtr<IGeometry> PointGeometry(double x, double y) { return QueryAs<IGeometry>(PointAt(x, y).get()); }
// A polyline of straight segments through the points.
inline ComPtr<IGeometry> LineGeometry(std::vector<WKSPoint> points) {
    ComPtr<IPointCollection> c = Create<IPointCollection>(CLSID_Polyline);
    EXPECT_EQ(S_OK, c->AddWKSPoints(LONG(points.size()), points.data()));
    return QueryAs<IGeometry>(c.get());
}
inline WKSPoint XY(IUnknown* point) {
    WKSPoint p{NAN, NAN};
    ComPtr<IPoint> pt = QueryAs<IPoint>(point);
    EXPECT_TRUE(pt);
    if (pt) pt->QueryCoords(&p.X, &p.Y);
    return p;
}
inline std::vector<WKSPoint> Vertices(IUnknown* g) {
    ComPtr<IPointCollection> c = QueryAs<IPointCollection>(g);
    std::vector<WKSPoint> out;
    LONG n = 0;
    if (!c || FAILED(c->get_PointCount(&n))) return out;
    out.resize(size_t(n));
    if (n) {
        EXPECT_EQ(S_OK, c->QueryWKSPoints(0, n, out.data()));
    }
    return out;
}
inline ComPtr<ISpatialReference> Reference(LONG code) {
    ComPtr<ISpatialReference> r = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, r->put_FactoryCode(code));
    return r;
}

// The geometry an element hands out (null when none).
inline ComPtr<IGeometry> GeometryOf(IUnknown* element) {
    ComPtr<IGeometry> g;
    EXPECT_EQ(S_OK, QueryAs<IElement>(element)->get_Geometry(&g));
    return g;
}
// The element's own symbol, not a copy.
inline ComPtr<ITextSymbol> SymbolOf(IUnknown* element) {
    ComPtr<ITextSymbol> s;
    EXPECT_EQ(S_OK, QueryAs<ITextElementAdmin>(element)->get_SymbolReference(&s));
    return s;
}
inline double AngleOf(IUnknown* element) {
    double a = NAN;
    EXPECT_EQ(S_OK, SymbolOf(element)->get_Angle(&a));
    return a;
}

// A display whose transformation converts points one to one into map
// units: 1000 map units on 1000 pixels at 72 dots per inch, in a spatial
// reference when one is given.
inline ComPtr<IDisplay> IdentityDisplay(ISpatialReference* reference = nullptr, double width = 1000) {
    ComPtr<IDisplay> display = Create<IDisplay>(CLSID_Display);
    ComPtr<IDisplayTransformation> t;
    EXPECT_EQ(S_OK, display->get_DisplayTransformation(&t));
    EXPECT_EQ(S_OK, t->put_VisibleBounds(Envelope(0, 0, width, width).get()));
    RECT frame{0, 0, 1000, 1000};
    EXPECT_EQ(S_OK, t->put_DeviceFrame(&frame));
    EXPECT_EQ(S_OK, t->put_Resolution(72));
    EXPECT_EQ(S_OK, t->putref_SpatialReference(reference));
    return display;
}

inline WKSEnvelope BoundsOf(IUnknown* element, IDisplay* display, HRESULT expected = S_OK) {
    ComPtr<IEnvelope> e = Create<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(expected, QueryAs<IElement>(element)->QueryBounds(display, e.get()));
    return CoordsOf(e.get());
}

// Saves with the n-th write failing, for n = 1, 2, ... until a save
// succeeds: every failure must be the failed write's own code. Answers the
// number of writes of the whole save.
inline int WritesAnswered(const std::function<HRESULT(IStream*)>& save) {
    for (LONG n = 1; n < 1000; ++n) {
        TestStream s;
        TsTestFailStreamWriteAfter(n);
        HRESULT hr = save(s);
        TsTestFailStreamWriteAfter(0);
        if (SUCCEEDED(hr)) return int(n) - 1;
        EXPECT_EQ(STG_E_MEDIUMFULL, hr) << "write " << n;
    }
    return -1;
}

inline void ExpectNear(const WKSEnvelope& got, const WKSEnvelope& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.XMin, want.XMin, tolerance);
    EXPECT_NEAR(got.YMin, want.YMin, tolerance);
    EXPECT_NEAR(got.XMax, want.XMax, tolerance);
    EXPECT_NEAR(got.YMax, want.YMax, tolerance);
}

}  // namespace grivex::test
