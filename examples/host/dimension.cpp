// grivex_host dimension: dimension features described in a JSON document,
// each stored through Store as a feature of a new dimension class in an
// in-memory feature database, its measured length, outline envelope and
// displays printed; optionally moved or turned as one set; the class drawn
// into a PNG image; with --records, its custom-feature records written to
// a file and imported into a second class, whose features are printed too.
//
// The document: {"styles": [STYLE...], "features": [FEATURE...]} where a
// STYLE is {"name": TEXT, "color": "#RRGGBB", "dimensionLineDisplay": N,
// "extensionLineDisplay": N, "markerDisplay": N, "textSize": POINTS} (all
// but the name optional) and a FEATURE is {"style": ID, "begin": [X, Y],
// "end": [X, Y], "line": [X, Y], "text": [X, Y], "type": 0|1,
// "extensionAngle": RADIANS, "textAngle": RADIANS, "customLength": L,
// "dimensionLineDisplay": N, "extensionLineDisplay": N, "markerDisplay": N}
// (style, begin, end and line required). Style ids are given in order from 0.
#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grivex/classes.h"
#include "grivex/dimension.h"
#include "host.h"
#include "platform/data.h"
#include "platform/dimension.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/tessum.h"

namespace host {
namespace {

// The parsed command line. The values here stand when an option is not given. The move and rotate
// flags record that the option appeared, so even a move of 0,0 goes through the edit pass and its
// second listing.
struct DimensionArguments {
    double referenceScale = 100;
    LONG srid = 3857;
    bool move = false, rotate = false;
    double dx = 0, dy = 0, degrees = 0;
    std::string records, input, output;
};

int DimensionUsage(const std::string& problem) { return CommandUsage("dimension", problem); }

// Options and the two file names may come in any order, and a repeated option overwrites its
// earlier value. Returns 0 when all is well; otherwise the code from DimensionUsage, which
// RunDimension hands back as its own result.
int ParseDimensionArguments(const std::vector<std::string>& args, DimensionArguments* parsed) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The options that take a value are named once here, so the missing-value test and the
        // step past the value below serve them all. A new valued option must be added to this list
        // as well as to the chain.
        const bool valued = arg == "--reference-scale" || arg == "--srid" || arg == "--move" || arg == "--rotate" ||
                            arg == "--records";
        if (valued && i + 1 >= args.size()) return DimensionUsage(arg + " needs a value");
        // The next argument is taken whatever it looks like, so a negative value such as -5,3
        // reaches its option and is not read as an option itself. The increment keeps the loop
        // from seeing it again.
        const std::string value = valued ? args[++i] : std::string();
        if (arg == "--reference-scale") {
            // Written as a negated comparison so that a NaN, which compares false with everything,
            // is refused along with zero and negatives.
            if (!Number(value, &parsed->referenceScale) || !(parsed->referenceScale > 0))
                return DimensionUsage("the reference scale is a number above 0");
        } else if (arg == "--srid") {
            // Compared as text, so just these two spellings pass and the choice below can treat
            // anything but 3857 as 4326.
            if (value != "3857" && value != "4326") return DimensionUsage("the spatial reference is 3857 or 4326");
            parsed->srid = value == "3857" ? 3857 : 4326;
        } else if (arg == "--move") {
            const size_t comma = value.find(',');
            // The text is split at the first comma: "10,-2.5" gives dx 10 and dy -2.5. The comma
            // test comes first because npos + 1 would wrap to 0 and parse the whole value as dy.
            if (comma == std::string::npos || !Number(value.substr(0, comma), &parsed->dx) ||
                !Number(value.substr(comma + 1), &parsed->dy))
                return DimensionUsage("a move is DX,DY, two numbers");
            parsed->move = true;
        } else if (arg == "--rotate") {
            if (!Number(value, &parsed->degrees)) return DimensionUsage("a turn is a number of degrees");
            parsed->rotate = true;
        } else if (arg == "--records") {
            if (value.empty()) return DimensionUsage("--records needs a file");
            parsed->records = value;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return DimensionUsage("unknown option " + arg);
        } else {
            // Whatever does not start with two dashes and go on after them lands here, so a bare
            // "--" or an argument with one dash counts as a file name.
            files.push_back(arg);
        }
    }
    // The count is checked after the loop, when options and names have been told apart. The first
    // name is the JSON document, the second the image.
    if (files.size() != 2) return DimensionUsage("an input and an output file are needed");
    parsed->input = files[0];
    parsed->output = files[1];
    return 0;
}

// ---------------------------------------------------------------- the document
bool Fault(const std::string& what) {
    // The constant false result lets a check report its problem and fail in one return statement.
    // RunDimension uses it with a comma operator instead, to print the message and return 1.
    std::fprintf(stderr, "dimension: %s\n", what.c_str());
    return false;
}

// Reads an [X, Y] member. A true result covers both a point that was read and an optional one that
// is absent; present tells them apart. The point is written only once both numbers have passed, so
// a caller's starting value survives otherwise.
bool PointOf(const rapidjson::Value& feature, const char* key, bool required, WKSPoint* p, bool* present) {
    *present = false;
    auto it = feature.FindMember(key);
    // An absent optional member is a success with present still false; an absent required one is
    // reported by name.
    if (it == feature.MemberEnd()) return !required || Fault(std::string("a feature needs \"") + key + "\"");
    const rapidjson::Value& v = it->value;
    // The order matters: the array test comes before Size, and the size test before the elements
    // are indexed, since rapidjson asserts on a wrong type or index. Whole numbers pass too, as
    // GetDouble converts them.
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber() || !std::isfinite(v[0].GetDouble()) ||
        !std::isfinite(v[1].GetDouble()))
        return Fault(std::string("\"") + key + "\" is [X, Y], two numbers");
    p->X = v[0].GetDouble();
    p->Y = v[1].GetDouble();
    *present = true;
    return true;
}

// Leaves value untouched when the member is absent, so callers put the default in it beforehand. A
// member that is there but null is not a number and fails rather than counting as absent.
bool OptionalNumber(const rapidjson::Value& object, const char* key, double* value, bool* present) {
    *present = false;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return true;
    if (!it->value.IsNumber() || !std::isfinite(it->value.GetDouble()))
        return Fault(std::string("\"") + key + "\" is a number");
    *value = it->value.GetDouble();
    *present = true;
    return true;
}

bool OptionalInteger(const rapidjson::Value& object, const char* key, LONG* value, bool* present) {
    *present = false;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return true;
    // IsInt looks at how the number was parsed: 2 passes, while 2.0 is held as a double and is
    // refused, as is a whole number beyond 32 bits.
    if (!it->value.IsInt()) return Fault(std::string("\"") + key + "\" is a whole number");
    *value = it->value.GetInt();
    *present = true;
    return true;
}

// Turns the document's red-first colour into the blue-high, red-low order that put_RGB is given.
// For "#FF8000" rgb is 0xFF8000: blue 00 moves up to bits 16 to 23, green 80 stays in the middle
// and red FF drops to the low byte, giving 0x0080FF. Without the member bgr keeps the caller's
// value.
bool ColourOf(const rapidjson::Value& style, LONG* bgr) {
    auto it = style.FindMember("color");
    if (it == style.MemberEnd()) return true;
    const rapidjson::Value& v = it->value;
    // The type is tested before the length and the length before the first character, so the
    // accesses here and the conversion from the second character stay within the text.
    if (!v.IsString() || v.GetStringLength() != 7 || v.GetString()[0] != '#') return Fault("a colour is \"#RRGGBB\"");
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(v.GetString() + 1, &end, 16);
    // The conversion stops at the first character it cannot use. For "#12GG00" end points at the
    // G, not at the terminator, and the colour is refused.
    if (!end || *end) return Fault("a colour is \"#RRGGBB\"");
    *bgr = LONG(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
}

// Make fills the reference before put_RGB is called through it; the && keeps that call from
// running on an empty reference.
bool ColourObject(LONG bgr, Ref<IColor>& color) {
    return Make(CLSID_RgbColor, color, "dimension: colour") && Check(color->put_RGB(bgr), "dimension: colour");
}

// A style of the document: lines 1 point wide, arrows and a text symbol
// of its colour.
bool MakeStyle(const rapidjson::Value& s, IDimensionStyles* styles) {
    if (!s.IsObject()) return Fault("a style is an object");
    auto name = s.FindMember("name");
    if (name == s.MemberEnd() || !name->value.IsString()) return Fault("a style needs a \"name\" text");
    LONG bgr = 0, dim = 0, ext = 0, marker = 0;
    double size = 8;
    bool had = false;
    // One presence flag serves all the calls because it is never looked at: an absent member
    // simply leaves the 0, or the 8 points, set above. The style's displays are therefore written
    // in every case, unlike those of a feature.
    if (!ColourOf(s, &bgr) || !OptionalInteger(s, "dimensionLineDisplay", &dim, &had) ||
        !OptionalInteger(s, "extensionLineDisplay", &ext, &had) || !OptionalInteger(s, "markerDisplay", &marker, &had) ||
        !OptionalNumber(s, "textSize", &size, &had))
        return false;
    // Tested before any object is made, so a style with a selector out of range leaves nothing
    // behind in the collection.
    if (dim < 0 || dim > 3 || ext < 0 || ext > 3 || marker < 0 || marker > 3)
        return Fault("a display selector is 0, 1, 2 or 3");
    if (!(size > 0)) return Fault("a text size is above 0");
    Ref<IDimensionStyle> style;
    Ref<IDimensionStyleDisplay> display;
    Ref<IDimensionStyleText> text;
    Ref<IColor> color;
    Ref<ITextSymbol> textSymbol;
    Ref<IFont> font;
    Ref<IFontDisp> fontDisp;
    // display and text are further interfaces of the one style object, so what is put through them
    // below ends up in the style that is added at the end. The chain stops at its first failure,
    // and each call relies on the ones before it.
    if (!Make(CLSID_DimensionStyle, style, "dimension: style") ||
        !Check(style->put_Name(BString(String::FromUtf8(name->value.GetString()).c_str())), "dimension: style name") ||
        !Check(style->QueryInterface(IID_IDimensionStyleDisplay, display.out()), "dimension: style") ||
        !Check(style->QueryInterface(IID_IDimensionStyleText, text.out()), "dimension: style") ||
        !ColourObject(bgr, color))
        return false;
    // The loop runs over pointers to the two setter methods, so both lines get the same treatment.
    // The symbol is made anew in each turn, which keeps the two roles from sharing one object; the
    // colour object is shared.
    for (auto put : {&IDimensionStyleDisplay::put_DimensionLineSymbol, &IDimensionStyleDisplay::put_ExtensionLineSymbol}) {
        Ref<ILineSymbol> line;
        if (!Make(CLSID_LineSymbol, line, "dimension: line symbol") ||
            !Check(line->put_Color(color.get()), "dimension: line colour") ||
            !Check((display.get()->*put)(line.get()), "dimension: style line"))
            return false;
    }
    for (auto put : {&IDimensionStyleDisplay::put_BeginMarkerSymbol, &IDimensionStyleDisplay::put_EndMarkerSymbol}) {
        Ref<IMarkerSymbol> arrow;
        if (!Make(CLSID_ArrowMarkerSymbol, arrow, "dimension: arrow") ||
            !Check(arrow->put_Color(color.get()), "dimension: arrow colour") ||
            !Check((display.get()->*put)(arrow.get()), "dimension: style arrow"))
            return false;
    }
    // The font is named and asked for its IFontDisp before the text symbol takes it, and the text
    // symbol is complete before the style takes it, so no step depends on a later change showing
    // through.
    if (!Check(display->put_DisplayLength1(3), "dimension: style") ||
        !Check(display->put_DisplayLength2(2), "dimension: style") ||
        !Check(display->put_DimensionLineDisplay(dim), "dimension: style") ||
        !Check(display->put_ExtensionLineDisplay(ext), "dimension: style") ||
        !Check(display->put_MarkerDisplay(marker), "dimension: style") ||
        !Make(CLSID_TextSymbol, textSymbol, "dimension: text symbol") || !Make(CLSID_StdFont, font, "dimension: font") ||
        !Check(font->put_Name(BString(u"DejaVu Sans")), "dimension: font") ||
        !Check(font->QueryInterface(IID_IFontDisp, fontDisp.out()), "dimension: font") ||
        !Check(textSymbol->put_Font(fontDisp.get()), "dimension: text font") ||
        !Check(textSymbol->put_Size(size), "dimension: text size") ||
        !Check(textSymbol->put_Color(color.get()), "dimension: text colour") ||
        !Check(text->put_TextSymbol(textSymbol.get()), "dimension: style text"))
        return false;
    // Added only when complete. The features refer to styles by number, so the order of these
    // calls, which is the order of the document, must be kept.
    return Check(styles->AddStyle(style.get()), "dimension: AddStyle");
}

bool PointObject(const WKSPoint& w, Ref<IPoint>& p) {
    return Make(CLSID_Point, p, "dimension: point") && Check(p->PutCoords(w.X, w.Y), "dimension: point");
}

// A feature of the document, written through IDimensionFeature and
// stored.
bool MakeFeature(const rapidjson::Value& f, IFeatureClass* featureClass) {
    if (!f.IsObject()) return Fault("a feature is an object");
    LONG style = 0, type = 0, dim = 0, ext = 0, marker = 0;
    // An extension line angle left out of the document is a quarter turn, pi / 2 in radians. These
    // starting values are written to the shape whether or not the members were given.
    double extAngle = 1.5707963267948966, textAngle = 0, custom = 0;
    // The flags matter where leaving a property alone differs from writing a default: a custom
    // length or display that is absent from the document is not put on the feature at all.
    bool hasStyle = false, hasType = false, hasDim = false, hasExt = false, hasMarker = false, had = false,
         hasCustom = false;
    WKSPoint begin{}, end{}, line{}, textAt{};
    bool b = false, e = false, l = false, t = false;
    // Every member is read and checked before a feature is created, so a malformed entry fails
    // without touching the class. The flags of the three required points need no later test, as
    // PointOf already fails when one is missing.
    if (!OptionalInteger(f, "style", &style, &hasStyle) || !PointOf(f, "begin", true, &begin, &b) ||
        !PointOf(f, "end", true, &end, &e) || !PointOf(f, "line", true, &line, &l) ||
        !PointOf(f, "text", false, &textAt, &t) || !OptionalInteger(f, "type", &type, &hasType) ||
        !OptionalNumber(f, "extensionAngle", &extAngle, &had) || !OptionalNumber(f, "textAngle", &textAngle, &had) ||
        !OptionalNumber(f, "customLength", &custom, &hasCustom) ||
        !OptionalInteger(f, "dimensionLineDisplay", &dim, &hasDim) ||
        !OptionalInteger(f, "extensionLineDisplay", &ext, &hasExt) || !OptionalInteger(f, "markerDisplay", &marker, &hasMarker))
        return false;
    // OptionalInteger accepts a missing member, so the demand for a style is made here.
    if (!hasStyle) return Fault("a feature needs a \"style\" id");
    if (hasType && type != 0 && type != 1) return Fault("a dimension type is 0 (aligned) or 1 (linear)");
    Ref<IFeature> feature;
    Ref<IDimensionFeature> d;
    Ref<IDimensionShape> shape;
    Ref<IPoint> pb, pe, pl, pt;
    // The shape gets its points and angles before it is handed to the feature, and Store comes
    // last, when all properties are in place. The text point is set only if the document gave one.
    // A custom length takes two calls, the value and then the switch that puts it to use.
    if (!Check(featureClass->CreateFeature(&feature), "dimension: CreateFeature") ||
        !Check(feature->QueryInterface(IID_IDimensionFeature, d.out()), "dimension: feature") ||
        !Check(d->put_StyleID(style), "dimension: put_StyleID (a style of the document?)") ||
        !Make(CLSID_DimensionShape, shape, "dimension: shape") || !PointObject(begin, pb) ||
        !PointObject(end, pe) || !PointObject(line, pl) ||
        !Check(shape->putref_BeginDimensionPoint(pb.get()), "dimension: shape") ||
        !Check(shape->putref_EndDimensionPoint(pe.get()), "dimension: shape") ||
        !Check(shape->putref_DimensionLinePoint(pl.get()), "dimension: shape") ||
        (t && (!PointObject(textAt, pt) || !Check(shape->putref_TextPoint(pt.get()), "dimension: shape"))) ||
        !Check(shape->put_ExtensionLineAngle(extAngle), "dimension: shape") ||
        !Check(shape->put_TextAngle(textAngle), "dimension: shape") ||
        !Check(d->put_DimensionType(type), "dimension: put_DimensionType") ||
        (hasCustom && (!Check(d->put_CustomLength(custom), "dimension: put_CustomLength") ||
                       !Check(d->put_UseCustomLength(VARIANT_TRUE), "dimension: put_UseCustomLength"))) ||
        (hasDim && !Check(d->put_DimensionLineDisplay(dim), "dimension: put_DimensionLineDisplay")) ||
        (hasExt && !Check(d->put_ExtensionLineDisplay(ext), "dimension: put_ExtensionLineDisplay")) ||
        (hasMarker && !Check(d->put_MarkerDisplay(marker), "dimension: put_MarkerDisplay")) ||
        !Check(d->putref_DimensionShape(shape.get()), "dimension: putref_DimensionShape") ||
        !Check(feature->Store(), "dimension: Store"))
        return false;
    return true;
}

// ---------------------------------------------------------------- the class
bool DimensionFields(Ref<IFields>& out) {
    // The names and types below are parallel arrays matched by index: STYLEID at index 11 pairs
    // with the Integer at index 11. The loop takes its bound from the names alone, so a name added
    // without a type would read past the end of kTypes.
    static const char16_t* const kNames[] = {
        u"OBJECTID", u"SHAPE", u"DIMLENGTH", u"BEGINX", u"BEGINY", u"ENDX", u"ENDY", u"DIMX", u"DIMY", u"TEXTX",
        u"TEXTY", u"STYLEID", u"CUSTOMLENGTH", u"USECUSTOMLENGTH", u"DIMDISPLAY", u"EXTDISPLAY", u"MARKERDISPLAY",
        u"DIMTYPE", u"EXTANGLE", u"TEXTANGLE"};
    static const keloFieldType kTypes[] = {
        keloFieldTypeOID, keloFieldTypeGeometry, keloFieldTypeDouble, keloFieldTypeDouble, keloFieldTypeDouble,
        keloFieldTypeDouble, keloFieldTypeDouble, keloFieldTypeDouble, keloFieldTypeDouble, keloFieldTypeDouble,
        keloFieldTypeDouble, keloFieldTypeInteger, keloFieldTypeDouble, keloFieldTypeSmallInteger,
        keloFieldTypeSmallInteger, keloFieldTypeSmallInteger, keloFieldTypeSmallInteger, keloFieldTypeDouble,
        keloFieldTypeDouble, keloFieldTypeDouble};
    Ref<IFieldsEdit> fields;
    if (!Make(CLSID_Fields, fields, "dimension: fields")) return false;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        // A field is filled through IFieldEdit but added through IField, two interfaces of the
        // same object. The finished collection is passed on in the same way, from IFieldsEdit to
        // IFields.
        Ref<IFieldEdit> field;
        Ref<IField> asField;
        if (!Make(CLSID_Field, field, "dimension: field") || !Check(field->put_Name(BString(kNames[i])), "dimension: field") ||
            !Check(field->put_Type(kTypes[i]), "dimension: field") ||
            !Check(field->QueryInterface(IID_IField, asField.out()), "dimension: field") ||
            !Check(fields->AddField(asField.get()), "dimension: AddField"))
            return false;
    }
    return Check(fields->QueryInterface(IID_IFields, out.out()), "dimension: fields");
}

// Both the class built from the document and the one that receives the records are made here, so
// they have equal fields and the same extension and feature class ids. The properties must be
// complete before the call, as they are passed at creation.
bool NewClass(IFeatureWorkspace* workspace, const char16_t* name, IPropertySet* properties,
              ISpatialReference* reference, Ref<IFeatureClass>& featureClass) {
    Ref<IFields> fields;
    return DimensionFields(fields) &&
           Check(workspace->CreateFeatureClass(BString(name), fields.get(), reference, &CLSID_DimensionClassExtension,
                                               properties, &CLSID_DimensionFeature, &featureClass),
                 "dimension: CreateFeatureClass");
}

// Per feature, by object id: DIMLENGTH, the SHAPE envelope and the three
// displays the feature draws with.
bool PrintFeatures(const char* heading, IFeatureClass* featureClass, LONG count) {
    std::printf("%s\n", heading);
    // Object ids are taken to run from 1 to count without gaps, which fits a new class filled only
    // by count stored features. EditAll and DrawClass walk the class in the same way, so deleting
    // a row would break all three.
    for (LONG oid = 1; oid <= count; ++oid) {
        Ref<IFeature> feature;
        Ref<IDimensionFeature> d;
        Ref<IGeometry> shape;
        if (!Check(featureClass->GetFeature(oid, &feature), "dimension: GetFeature") ||
            !Check(feature->QueryInterface(IID_IDimensionFeature, d.out()), "dimension: feature") ||
            !Check(feature->get_Shape(&shape), "dimension: shape"))
            return false;
        double length = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The results of the three getters below are not tested; a display printed as -1 is one
        // that its getter did not fill in.
        LONG dim = -1, ext = -1, marker = -1;
        // Compared with S_OK and not through SUCCEEDED, so a success code such as S_FALSE also
        // prints NULL instead of the 0 in length.
        const bool measured = d->get_DimensionLength(&length) == S_OK;
        d->get_DimensionLineDisplay(&dim);
        d->get_ExtensionLineDisplay(&ext);
        d->get_MarkerDisplay(&marker);
        std::printf("feature %ld: DIMLENGTH %s", long(oid), measured ? "" : "NULL");
        if (measured) std::printf("%.6g", length);
        if (EnvelopeOf(shape.get(), &x0, &y0, &x1, &y1))
            std::printf(", SHAPE %.6g %.6g %.6g %.6g", x0, y0, x1, y1);
        else
            std::printf(", SHAPE none");
        std::printf(", displays %ld %ld %ld\n", long(dim), long(ext), long(marker));
    }
    return true;
}

// Every feature as one set, moved or turned about (0, 0) through the
// first one's IFeatureEdit.
bool EditAll(IFeatureClass* featureClass, LONG count, const DimensionArguments& args) {
    Ref<ISet> set;
    if (!Make(CLSID_SetObject, set, "dimension: set")) return false;
    // The whole set is gathered first because MoveSet and RotateSet each take all the features in
    // one call.
    for (LONG oid = 1; oid <= count; ++oid) {
        Ref<IFeature> feature;
        if (!Check(featureClass->GetFeature(oid, &feature), "dimension: GetFeature") ||
            !Check(set->Add(feature.get()), "dimension: set"))
            return false;
    }
    Ref<IFeature> first;
    Ref<IFeatureEdit> edit;
    // Feature 1 exists because RunDimension refuses an empty features array. It only lends its
    // interface; the features to edit are those in the set.
    if (!Check(featureClass->GetFeature(1, &first), "dimension: GetFeature") ||
        !Check(first->QueryInterface(IID_IFeatureEdit, edit.out()), "dimension: IFeatureEdit"))
        return false;
    // With both options the move comes first, and the order changes the result. A point at (10, 0)
    // moved by 5,0 and then turned counterclockwise by 90 degrees goes to (15, 0) and on to (0,
    // 15); turned first, it would end at (5, 10).
    if (args.move) {
        Ref<ILineSegment> vector;
        Ref<IPoint> from, to;
        // The shift is given as a line from (0, 0) to (dx, dy), so its end minus its start is the
        // distance to move.
        if (!Make(CLSID_Line, vector, "dimension: vector") || !PointObject({0, 0}, from) ||
            !PointObject({args.dx, args.dy}, to) || !Check(vector->PutCoords(from.get(), to.get()), "dimension: vector") ||
            !Check(edit->MoveSet(set.get(), vector.get()), "dimension: MoveSet"))
            return false;
    }
    if (args.rotate) {
        Ref<IPoint> origin;
        // RotateSet is given radians: acos(-1) is pi, so 90 degrees becomes about 1.5708.
        if (!PointObject({0, 0}, origin) ||
            !Check(edit->RotateSet(set.get(), origin.get(), args.degrees * std::acos(-1.0) / 180), "dimension: RotateSet"))
            return false;
    }
    // The edits changed the rows the set holds; they are stored.
    set->Reset();
    // The walk ends at the first result other than S_OK or at an empty member. The references are
    // declared inside the loop, so each turn starts with empty ones and releases what it held.
    for (;;) {
        Ref<IUnknown> member;
        if (set->Next(&member) != S_OK || !member.get()) break;
        Ref<IFeature> feature;
        if (!Check(member->QueryInterface(IID_IFeature, feature.out()), "dimension: member") ||
            !Check(feature->Store(), "dimension: Store"))
            return false;
    }
    return true;
}

// The class's features drawn on a white image fitted to their shapes.
bool DrawClass(IFeatureClass* featureClass, LONG count, ISpatialReference* reference, const std::string& path) {
    // The box starts inside out, so the first envelope replaces all four bounds without a special
    // case.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (LONG oid = 1; oid <= count; ++oid) {
        Ref<IFeature> feature;
        Ref<IGeometry> shape;
        double a, b, c, d;
        // A feature that cannot be fetched or has no envelope is passed over here, as it adds
        // nothing to the extent. The four locals are read only after EnvelopeOf has succeeded.
        if (SUCCEEDED(featureClass->GetFeature(oid, &feature)) && SUCCEEDED(feature->get_Shape(&shape)) &&
            EnvelopeOf(shape.get(), &a, &b, &c, &d)) {
            x0 = std::min(x0, a), y0 = std::min(y0, b), x1 = std::max(x1, c), y1 = std::max(y1, d);
        }
    }
    // If no envelope was found x0 is still plus infinity and x1 minus infinity, so the comparison
    // fails. A box of zero width, as around a vertical line, passes.
    if (!(x0 <= x1)) return Fault("no feature has a shape to draw");
    Ref<IDisplay> display;
    LONG width = 640, height = 0;
    // The width is fixed at 640 pixels; the height comes back from this call and is needed again
    // when the image is written.
    if (!FittedImageDisplay(x0, y0, x1, y1, width, 1600, reference, display, &height, "dimension: display"))
        return false;
    for (LONG oid = 1; oid <= count; ++oid) {
        Ref<IFeature> feature;
        Ref<IFeatureDraw> draw;
        if (!Check(featureClass->GetFeature(oid, &feature), "dimension: GetFeature") ||
            !Check(feature->QueryInterface(IID_IFeatureDraw, draw.out()), "dimension: IFeatureDraw") ||
            !Check(draw->Draw(1, display.get(), nullptr, VARIANT_FALSE, nullptr, 0), "dimension: Draw"))
            return false;
    }
    // Reached only when every feature has drawn, so a failed Draw ends the run before the image is
    // written.
    return WriteDisplayImage(display.get(), path, width, height, "dimension");
}

// The class's records written to a file and imported into a second class.
bool RoundTripRecords(IFeatureWorkspace* workspace, IFeatureClass* featureClass, IPropertySet* properties,
                      ISpatialReference* reference, LONG count, const std::string& path) {
    Ref<IStream> stream;
    size_t size = 0;
    if (!WriteRecords("dimension", workspace, featureClass, path, stream, &size)) return false;
    Ref<IFeatureClass> imported;
    // The second class gets the same property set, and with it the same styles collection, so a
    // style id carried over in the records refers to the same style in both classes.
    if (!NewClass(workspace, u"Imported", properties, reference, imported)) return false;
    // The import reads the stream that WriteRecords handed back, not the file at path.
    if (!Explained(workspace->ImportCustomFeatures(imported.get(), stream.get()),
                   "dimension: the records cannot be imported"))
        return false;
    std::printf("records: %s, %zu bytes\n", path.c_str(), size);
    // Printed with the same count, so a record that did not arrive as a feature makes GetFeature
    // fail, and the lines can be compared one by one with the earlier listing.
    return PrintFeatures("imported into a second class:", imported.get(), count);
}

}  // namespace

// Checks the document, builds the styles, makes the class with them, then stores, prints, edits,
// draws and exports in that order. Returns 0 on success, 1 on a failure and the usage code for bad
// arguments.
int RunDimension(grivex::Library&, const Options& options) {
    DimensionArguments args;
    if (int code = ParseDimensionArguments(options.arguments, &args)) return code;
    std::string bytes;
    if (!ReadFile(args.input, &bytes)) {
        std::fprintf(stderr, "dimension: cannot read %s: %s\n", args.input.c_str(), std::strerror(errno));
        return 1;
    }
    rapidjson::Document doc;
    doc.Parse(bytes.c_str(), bytes.size());
    // The parse error is tested first and the object type second, because FindMember below may be
    // called only on an object.
    if (doc.HasParseError() || !doc.IsObject()) return Fault(args.input + " is no JSON object"), 1;
    auto styles = doc.FindMember("styles"), features = doc.FindMember("features");
    if (styles == doc.MemberEnd() || !styles->value.IsArray() || styles->value.Empty())
        return Fault("the document needs a \"styles\" array of at least one style"), 1;
    if (features == doc.MemberEnd() || !features->value.IsArray() || features->value.Empty())
        return Fault("the document needs a \"features\" array of at least one feature"), 1;
    // The limit also keeps the count well within LONG, which serves as the highest object id
    // further down.
    if (features->value.Size() > 10000) return Fault("at most 10000 features"), 1;

    Ref<IDimensionStyles> collection;
    if (!Make(CLSID_DimensionStyles, collection, "dimension: styles")) return 1;
    for (const rapidjson::Value& s : styles->value.GetArray())
        if (!MakeStyle(s, collection.get())) return 1;

    Ref<IFeatureWorkspace> workspace;
    Ref<ISpatialReference> reference;
    Ref<ISpatialReferenceSetup> setup;
    Ref<IPropertySet> properties;
    Ref<IFeatureClass> featureClass;
    // The properties are all set before NewClass, the last step of the chain, reads them. The
    // casts to SHORT and LONG fix the type each Variant is built from. The domain is set for 3857
    // alone: 20037508.34 metres is pi times the radius 6378137, half the width of the Web Mercator
    // square.
    if (!Make(CLSID_FeatureWorkspace, workspace, "dimension: workspace") ||
        !Make(CLSID_SpatialReference, reference, "dimension: spatial reference") ||
        !Check(reference->put_FactoryCode(args.srid), "dimension: spatial reference") ||
        !Check(reference->QueryInterface(IID_ISpatialReferenceSetup, setup.out()), "dimension: set-up") ||
        !Check(setup->put_Projected(args.srid == 3857 ? VARIANT_TRUE : VARIANT_FALSE), "dimension: projected") ||
        (args.srid == 3857 && !Check(setup->SetDomain(-2.0037508342789244e7, 2.0037508342789244e7,
                                                      -2.0037508342789244e7, 2.0037508342789244e7),
                                     "dimension: domain")) ||
        !Make(CLSID_PropertySet, properties, "dimension: property set") ||
        !Check(properties->SetProperty(BString(u"VERSION"), Variant(SHORT(1))), "dimension: property") ||
        !Check(properties->SetProperty(BString(u"STYLESCOLLECTION"), Variant(static_cast<IUnknown*>(collection.get()))),
               "dimension: property") ||
        !Check(properties->SetProperty(BString(u"REFSCALE"), Variant(args.referenceScale)), "dimension: property") ||
        !Check(properties->SetProperty(BString(u"REFSCALEUNITS"), Variant(LONG(keloMeters))), "dimension: property") ||
        !NewClass(workspace.get(), u"Dimensions", properties.get(), reference.get(), featureClass))
        return 1;
    const LONG count = LONG(features->value.Size());
    // Features are stored in document order into an empty class, so the first entry is expected as
    // object id 1, the second as 2, and so on up to count.
    for (const rapidjson::Value& f : features->value.GetArray())
        if (!MakeFeature(f, featureClass.get())) return 1;
    if (!PrintFeatures("stored:", featureClass.get(), count)) return 1;
    if (args.move || args.rotate) {
        if (!EditAll(featureClass.get(), count, args) || !PrintFeatures("edited:", featureClass.get(), count)) return 1;
    }
    // Drawn after any edit, so the image shows the moved or turned features; the records below are
    // likewise taken from the edited class.
    if (!DrawClass(featureClass.get(), count, reference.get(), args.output)) return 1;
    if (!args.records.empty() && !RoundTripRecords(workspace.get(), featureClass.get(), properties.get(),
                                                   reference.get(), count, args.records))
        return 1;
    return 0;
}

}  // namespace host
