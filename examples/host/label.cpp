// grivex_host label: feature-linked annotation over an in-memory feature
// database. Points read from a CSV file become features of a source class
// tied to an annotation class by a link-flagged relationship class; storing
// each makes its labels (one per label class given with --class whose
// where clause it satisfies), --edit changes and stores sources (their
// labels follow), --move moves all annotation at once, as an editor drags
// a selection, and stores it. Prints each annotation feature and draws the
// class into a PNG image, with the moved features' selection over it.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "grivex/annotation.h"
#include "grivex/classes.h"
#include "host.h"
#include "platform/data.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/tessum.h"

namespace host {
namespace {

// Turns command-line arguments and CSV rows into plain structs, then builds two feature classes
// and the relationship between them from those structs. The relationship class has to exist before
// the first source is stored, because storing a source is what makes its labels. Edits come next,
// then the move, so the move acts on the labels as the edits left them. Printing and drawing come
// last and fetch the annotation again through AnnotationFeatures, so they show what was stored.
// The steps return false on failure and are chained, so the first failure ends the command.
struct LabelClassArgument {
    std::string where, expression;
};
// One --edit argument. The parser guarantees an id from 1 to 2147483647 and a field name that is
// not empty; the value may be empty, which stores an empty string.
struct Edit {
    LONG id = 0;
    std::string field, value;
};
struct LabelArguments {
    std::vector<LabelClassArgument> classes;
    std::vector<Edit> edits;
    // Kept apart from dx and dy so that a move of 0,0 still counts as a move: the features are
    // stored again and their selection is drawn.
    bool move = false;
    double dx = 0, dy = 0;
    std::string sources, output;
};

int LabelUsage(const std::string& problem) { return CommandUsage("label", problem); }

// Returns 0 when everything is parsed, otherwise the code from LabelUsage, which RunLabel hands
// on. Options and file names may be mixed in any order. Repeated --class and --edit options add up
// in the order given, while a later --move replaces an earlier one.
int ParseLabelArguments(const std::vector<std::string>& args, LabelArguments* parsed) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool valued = arg == "--class" || arg == "--edit" || arg == "--move";
        // Tested before the index moves on, so a valued option at the end is reported instead of
        // being read past the list. The next argument is taken as the value whatever it looks
        // like, which lets a move such as -5,3 begin with a minus sign.
        if (valued && i + 1 >= args.size()) return LabelUsage(arg + " needs a value");
        const std::string value = valued ? args[++i] : std::string();
        if (arg == "--class") {
            // The first bar splits the value, so the expression may hold more bars but the where
            // clause cannot: A|B|C gives the clause A and the expression B|C. Nothing before the
            // bar gives an empty where clause.
            const size_t bar = value.find('|');
            if (bar == std::string::npos) return LabelUsage("a label class is WHERE|EXPRESSION");
            parsed->classes.push_back({value.substr(0, bar), value.substr(bar + 1)});
        } else if (arg == "--edit") {
            // The first colon and the first equals sign count, so the value may hold both:
            // 3:NAME=a=b:c sets NAME of source 3 to a=b:c.
            const size_t colon = value.find(':'), equals = value.find('=');
            double id = 0;
            // Number gives a double, so the whole-number and range tests are what make the later
            // cast to LONG exact. An equals sign before the colon, as in 3=a:b, is refused, and so
            // is an empty field name, as in 3:=a.
            if (colon == std::string::npos || equals == std::string::npos || equals < colon ||
                !Number(value.substr(0, colon), &id) || id != std::floor(id) || id < 1 || id > 2147483647 ||
                equals == colon + 1)
                return LabelUsage("an edit is ID:FIELD=VALUE, ID a source's object id");
            parsed->edits.push_back({LONG(id), value.substr(colon + 1, equals - colon - 1), value.substr(equals + 1)});
        } else if (arg == "--move") {
            // The value is split at its first comma, so 5,-2.5 gives dx 5 and dy -2.5. A second
            // comma would end up in the text for dy.
            const size_t comma = value.find(',');
            if (comma == std::string::npos || !Number(value.substr(0, comma), &parsed->dx) ||
                !Number(value.substr(comma + 1), &parsed->dy))
                return LabelUsage("a move is DX,DY, two numbers");
            parsed->move = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return LabelUsage("unknown option " + arg);
        } else {
            // A lone "-" has only one character, passes the option test above and counts as a file
            // name.
            files.push_back(arg);
        }
    }
    // The files are told apart by position alone: sources first, output second.
    if (files.size() != 2) return LabelUsage("a sources file and an output file are needed");
    parsed->sources = files[0];
    parsed->output = files[1];
    if (parsed->output == "-") return LabelUsage("OUTPUT.png names a file");
    return 0;
}

// ---------------------------------------------------------------- sources
struct Sources {
    // In header order. The name at index i belongs to field i + 2 of the source class, after
    // OBJECTID and Shape.
    std::vector<std::string> names;  // the attributes after x and y
    struct Row {
        double x, y;
        // Parallel to names and of the same length, which ReadSources checks before it adds a row.
        std::vector<std::string> values;
    };
    std::vector<Row> rows;
};

// Splits one line in a single pass, with a flag telling whether a comma separates or is text.
// There is at least one cell, and empty cells are kept: "a,,b" gives three, and a trailing comma
// adds an empty last one. The flag starts afresh with each call, so a quoted cell must end on its
// own line.
std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // A doubled quote inside quotes stands for one quote character. In "a""b" the first
            // quote opens, the pair adds a single quote and is skipped as a whole, and the last
            // one closes, leaving a"b.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back().push_back(c);
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else if (c != '\r') {
            // Carriage returns are left out, so a file with CRLF line ends does not carry one in
            // its last column.
            cells.back().push_back(c);
        }
    }
    return cells;
}

// Fills sources from the file and prints the reason itself before it returns false, so RunLabel
// adds no message. The rows read before a bad line stay in sources, which the caller then drops.
bool ReadSources(const std::string& path, Sources* sources) {
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        std::fprintf(stderr, "label: cannot read %s\n", path.c_str());
        return false;
    }
    String check;
    std::string problem;
    // The decoding serves as a check that the text is readable; the rows are parsed from bytes,
    // not from the decoded copy.
    if (!DecodeDocument(bytes, &check, &problem)) {
        std::fprintf(stderr, "label: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    std::istringstream in(bytes);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Blank lines are skipped after they are counted, so the number in an error message
        // matches the line in the file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::vector<std::string> cells = SplitCsvLine(line);
        // The header is accepted on the very first line only. If that line is blank, names stays
        // empty and the test after the loop refuses the file.
        if (sources->names.empty() && number == 1) {
            if (cells.size() < 3 || cells[0] != "x" || cells[1] != "y") {
                std::fprintf(stderr, "label: %s: the first line names x, y and at least one attribute\n", path.c_str());
                return false;
            }
            sources->names.assign(cells.begin() + 2, cells.end());
            for (const std::string& name : sources->names) {
                // The names become field names and the first may be put in brackets as the default
                // label expression, so they are held to letters, digits and underscores. A
                // trailing comma in the header gives an empty name and is refused here as well.
                if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                                        std::string::npos) {
                    std::fprintf(stderr, "label: %s: \"%s\" is no field name\n", path.c_str(), name.c_str());
                    return false;
                }
            }
            continue;
        }
        Sources::Row row{};
        // The cell count is compared first, which makes reading cells 0 and 1 valid: with names N
        // and K, a row needs exactly four cells. Both coordinates must be numbers, while attribute
        // values are taken as they are.
        if (cells.size() != sources->names.size() + 2 || !Number(cells[0], &row.x) || !Number(cells[1], &row.y)) {
            std::fprintf(stderr, "label: %s line %zu: x, y and %zu values are needed\n", path.c_str(), number,
                         sources->names.size());
            return false;
        }
        row.values.assign(cells.begin() + 2, cells.end());
        sources->rows.push_back(std::move(row));
    }
    // Catches an empty file and one that starts with a blank line, even where later lines of a
    // bare x and y were accepted as rows without attributes. After this the first name can be used
    // without a test.
    if (sources->names.empty()) {
        std::fprintf(stderr, "label: %s holds no header\n", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the database
std::u16string Wide(const std::string& utf8) { return String::FromUtf8(utf8).str(); }

// The annotation class's property set: the label classes asked for (every
// source, by its first attribute, when none is), a reference scale of 1000
// in metres and one symbol, id 0, which every label class uses.
bool AnnotationProperties(const LabelArguments& args, const Sources& sources, Ref<IPropertySet>& set) {
    Ref<IAnnotateLayerPropertiesCollection> labels;
    Ref<IGraphicsLayerScale> scale;
    Ref<ISymbolCollection> symbols;
    Ref<ITextSymbol> symbol;
    Ref<IFont> font;
    Ref<IFontDisp> fontDisp;
    Ref<ISymbol> asSymbol;
    // One symbol object serves twice: it is entered in the collection under id 0 and handed to
    // each label class below with the same id, so the two must be kept in step. The font is named
    // before the symbol gets it.
    if (!Make(CLSID_PropertySet, set, "label: property set") ||
        !Make(CLSID_AnnotateLayerPropertiesCollection, labels, "label: label classes") ||
        !Make(CLSID_TextSymbol, symbol, "label: symbol") || !Make(CLSID_StdFont, font, "label: font") ||
        !Check(font->put_Name(BString(u"DejaVu Sans")), "label: font") ||
        !Check(font->QueryInterface(IID_IFontDisp, fontDisp.out()), "label: font") ||
        !Check(symbol->put_Font(fontDisp.get()), "label: symbol") || !Check(symbol->put_Size(10), "label: symbol") ||
        !Check(symbol->QueryInterface(IID_ISymbol, asSymbol.out()), "label: symbol") ||
        !Make(CLSID_SymbolCollectionClass, symbols, "label: symbols") ||
        !Check(symbols->putref_Symbol(0, asSymbol.get()), "label: symbols") ||
        !Make(CLSID_GraphicsLayerScale, scale, "label: reference scale") ||
        !Check(scale->put_ReferenceScale(1000), "label: reference scale") ||
        !Check(scale->put_Units(keloMeters), "label: reference scale"))
        return false;
    std::vector<LabelClassArgument> classes = args.classes;
    // With a first attribute NAME the default expression is [NAME]. The first name exists because
    // ReadSources refuses a header without attributes.
    if (classes.empty()) classes.push_back({"", "[" + sources.names[0] + "]"});
    // Each label class is one object seen through two interfaces: the expression, parser and
    // symbol are set through the label engine interface, the where clause through the annotate
    // interface, which is also what the collection takes. The classes enter it in command-line
    // order.
    for (const LabelClassArgument& c : classes) {
        Ref<ILabelEngineLayerProperties> label;
        Ref<IAnnotateLayerProperties> item;
        Ref<IUnknown> parser;
        if (!Make(CLSID_LabelEngineLayerProperties, label, "label: label class") ||
            !Make(CLSID_PlainExpressionParser, parser, "label: parser") ||
            !Check(label->putref_ExpressionParser(parser.get()), "label: label class") ||
            !Check(label->putref_Symbol(symbol.get()), "label: label class") ||
            !Check(label->put_SymbolID(0), "label: label class") ||
            !Check(label->put_Expression(BString(Wide(c.expression).c_str())), "label: label class") ||
            !Check(label->QueryInterface(IID_IAnnotateLayerProperties, item.out()), "label: label class") ||
            !Check(item->put_WhereClause(BString(Wide(c.where).c_str())), "label: label class") ||
            !Check(labels->Add(item.get()), "label: label classes"))
            return false;
    }
    IPropertySet* s = set.get();
    // All five properties are set while the array is filled, in the order written, and the results
    // are looked at afterwards. A failure therefore does not keep the later properties from being
    // set, but the function still returns false.
    const HRESULT hr[] = {
        s->SetProperty(BString(u"SourceFeatureClass"), Variant(u"")),
        s->SetProperty(BString(u"AnnoProperties"), ObjectValue(labels.get())),
        s->SetProperty(BString(u"Version"), Variant(SHORT(2))),
        s->SetProperty(BString(u"ReferenceScale"), ObjectValue(scale.get())),
        s->SetProperty(BString(u"SymbolCollection"), ObjectValue(symbols.get())),
    };
    for (HRESULT h : hr)
        if (!Check(h, "label: property set")) return false;
    return true;
}

// Makes the annotation class, then the source class, then the relationship that needs both. On
// failure the output references may be partly filled, so the caller must not go on with them.
bool Classes(IFeatureWorkspace* workspace, const LabelArguments& args, const Sources& sources,
             Ref<IFeatureClass>& annotation, Ref<IFeatureClass>& source, Ref<IRelationshipClass>& link) {
    Ref<ISpatialReference> reference;
    Ref<IPropertySet> properties;
    Ref<IFieldsEdit> annoFields, sourceFields;
    Ref<IFields> annoList, sourceList;
    Ref<IObjectClass> origin, destination;
    Ref<IRelationshipClassContainer> container;
    if (!MetresReference(reference, "label: spatial reference") || !AnnotationProperties(args, sources, properties) || !Make(CLSID_Fields, annoFields, "label: fields") ||
        !AddField(annoFields.get(), u"OBJECTID", keloFieldTypeOID, 0, "label: field") ||
        !AddField(annoFields.get(), u"Shape", keloFieldTypeGeometry, 0, "label: field") ||
        !AddField(annoFields.get(), u"FeatureID", keloFieldTypeInteger, 0, "label: field") ||
        !AddField(annoFields.get(), u"AnnotationClassID", keloFieldTypeInteger, 0, "label: field") ||
        !AddField(annoFields.get(), u"Status", keloFieldTypeSmallInteger, 0, "label: field") ||
        !AddField(annoFields.get(), u"Element", keloFieldTypeBlob, 0, "label: field") ||
        !Check(annoFields->QueryInterface(IID_IFields, annoList.out()), "label: fields") ||
        !Check(workspace->CreateFeatureClass(BString(u"Labels"), annoList.get(), reference.get(),
                                             &CLSID_AnnotationFeatureClassExtension, properties.get(),
                                             &CLSID_AnnotationFeature, &annotation),
               "label: the annotation class cannot be made") ||
        !Make(CLSID_Fields, sourceFields, "label: fields") || !AddField(sourceFields.get(), u"OBJECTID", keloFieldTypeOID, 0, "label: field") ||
        !AddField(sourceFields.get(), u"Shape", keloFieldTypeGeometry, 0, "label: field"))
        return false;
    // The attributes follow OBJECTID and Shape, so the first name gets field index 2. StoreSources
    // writes by that offset and ApplyEdits uses it to guard the first two fields; a field added
    // ahead of these would mean changing both.
    for (const std::string& name : sources.names)
        if (!AddField(sourceFields.get(), Wide(name).c_str(), keloFieldTypeString, 255, "label: field")) return false;
    // The relationship joins a source's OBJECTID to a label's FeatureID: the labels of source 7
    // are the annotation rows whose FeatureID is 7. Sources are the origin and labels the
    // destination, and both are passed as object classes.
    return Check(sourceFields->QueryInterface(IID_IFields, sourceList.out()), "label: fields") &&
           Check(workspace->CreateFeatureClass(BString(u"Sources"), sourceList.get(), reference.get(), nullptr, nullptr,
                                               nullptr, &source),
                 "label: the source class cannot be made") &&
           Check(source->QueryInterface(IID_IObjectClass, origin.out()), "label: source class") &&
           Check(annotation->QueryInterface(IID_IObjectClass, destination.out()), "label: annotation class") &&
           Check(workspace->QueryInterface(IID_IRelationshipClassContainer, container.out()), "label: workspace") &&
           Check(container->CreateRelationshipClass(BString(u"SourcesLabels"), origin.get(), destination.get(),
                                                    VARIANT_TRUE, BString(u"OBJECTID"), BString(u"FeatureID"), &link),
                 "label: the relationship class cannot be made");
}

// Writes one feature per row, in file order, and stops at the first failure, leaving the earlier
// rows stored.
bool StoreSources(IFeatureClass* source, const Sources& sources) {
    for (const Sources::Row& row : sources.rows) {
        Ref<IFeature> feature;
        Ref<IPoint> point;
        Ref<IGeometry> shape;
        if (!Check(source->CreateFeature(&feature), "label: source") || !Make(CLSID_Point, point, "label: point") ||
            !Check(point->PutCoords(row.x, row.y), "label: point") ||
            !Check(point->QueryInterface(IID_IGeometry, shape.out()), "label: point") ||
            !Check(feature->putref_Shape(shape.get()), "label: source"))
            return false;
        // Value i goes to field i + 2, so with names N and K the cell for K lands in field 3. The
        // values are set before Store because the labels made there take their text and where
        // clause from them.
        for (size_t i = 0; i < row.values.size(); ++i)
            if (!Check(feature->put_Value(LONG(i + 2), Variant(Wide(row.values[i]).c_str())), "label: source value"))
                return false;
        if (!Check(feature->Store(), "label: the source cannot be stored")) return false;
    }
    return true;
}

// Applies the edits in command-line order and stores after each one. The source is fetched anew
// every time, so two edits of one source build on each other, and for the same field the later one
// wins.
bool ApplyEdits(IFeatureClass* source, const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        Ref<IFeature> feature;
        if (FAILED(source->GetFeature(edit.id, &feature))) {
            std::fprintf(stderr, "label: no source %ld to edit\n", long(edit.id));
            return false;
        }
        LONG at = -1;
        Ref<IFields> fields;
        // An index below 2 means that the field was not found (-1) or is OBJECTID (0) or Shape
        // (1), so an edit can reach nothing but the attributes from the CSV file.
        if (FAILED(feature->get_Fields(&fields)) || FAILED(fields->FindField(BString(Wide(edit.field).c_str()), &at)) ||
            at < 2) {
            std::fprintf(stderr, "label: the sources have no attribute %s\n", edit.field.c_str());
            return false;
        }
        if (!Check(feature->put_Value(at, Variant(Wide(edit.value).c_str())), "label: edit") ||
            !Check(feature->Store(), "label: the edited source cannot be stored"))
            return false;
    }
    return true;
}

// Collects the features by trying object ids upwards from 1 until as many are found as the table
// has rows, so the list is in id order. With rows 1, 2 and 5 the count is 3, ids 3 and 4 fail and
// are passed over, and the loop ends after 5. If the class gives no table the list is empty.
std::vector<Ref<IFeature>> AnnotationFeatures(IFeatureClass* annotation) {
    std::vector<Ref<IFeature>> all;
    Ref<ITable> table;
    LONG count = 0;
    annotation->QueryInterface(IID_ITable, table.out());
    if (table.get()) table->RowCount(nullptr, &count);
    // The upper bound ends the loop before the increment could overflow a LONG, should the row
    // count never be reached.
    for (LONG oid = 1, found = 0; found < count && oid < 0x7FFFFFFF; ++oid) {
        Ref<IFeature> f;
        if (FAILED(annotation->GetFeature(oid, &f))) continue;
        ++found;
        all.push_back(std::move(f));
    }
    return all;
}

// All annotation moved as one selection, then each moved feature stored
// (the move itself changes the features, not the rows).
bool MoveAll(IFeatureClass* annotation, double dx, double dy) {
    // These same objects are moved and then stored. Fetching the features again between the two
    // steps would store rows without the move.
    std::vector<Ref<IFeature>> all = AnnotationFeatures(annotation);
    // Having nothing to move counts as success, and the test also guards the use of the first
    // element below.
    if (all.empty()) return true;
    Ref<ISet> set;
    Ref<ILine> line;
    Ref<IPoint> from, to;
    Ref<IFeatureEdit> edit;
    // The displacement is passed as a line from the origin to (dx, dy), so a move of 5,-2 becomes
    // the line from (0, 0) to (5, -2).
    if (!Make(CLSID_SetObject, set, "label: set") || !Make(CLSID_Line, line, "label: vector") ||
        !Make(CLSID_Point, from, "label: vector") || !Make(CLSID_Point, to, "label: vector") ||
        !Check(from->PutCoords(0, 0), "label: vector") || !Check(to->PutCoords(dx, dy), "label: vector") ||
        !Check(line->PutCoords(from.get(), to.get()), "label: vector"))
        return false;
    for (const Ref<IFeature>& f : all)
        if (!Check(set->Add(f.get()), "label: set")) return false;
    // One feature's edit interface moves the whole set, so MoveSet is called once. A call for each
    // feature would shift all of them again every time.
    if (!Check(all[0]->QueryInterface(IID_IFeatureEdit, edit.out()), "label: move") ||
        !Check(edit->MoveSet(set.get(), line.get()), "label: the annotation cannot be moved"))
        return false;
    // Storing stops at the first failure, and the features stored before it keep their new place.
    for (const Ref<IFeature>& f : all) {
        LONG oid = -1;
        f->get_OID(&oid);
        const std::string what = "label: the moved annotation feature " + std::to_string(oid) + " cannot be stored";
        if (!Explained(f->Store(), what.c_str())) return false;
    }
    return true;
}

// The selection an editor shows: a hollow outline of each feature's shape,
// cyan and 2 points wide.
bool SelectionSymbol(Ref<ISymbol>& symbol) {
    // The fill gets a null colour, which leaves the labels visible inside the outline. The
    // outline's own colour and width are set before the fill receives it.
    Ref<IFillSymbol> fill;
    Ref<ILineSymbol> outline;
    Ref<IColor> none, cyan;
    return Make(CLSID_SolidFillSymbol, fill, "label: selection") && Make(CLSID_RgbColor, none, "label: selection") &&
           Check(none->put_NullColor(VARIANT_TRUE), "label: selection") &&
           Check(fill->put_Color(none.get()), "label: selection") &&
           Make(CLSID_LineSymbol, outline, "label: selection") && Make(CLSID_RgbColor, cyan, "label: selection") &&
           Check(cyan->put_RGB(0xFFFF00), "label: selection") &&  // 0x00BBGGRR
           Check(outline->put_Color(cyan.get()), "label: selection") &&
           Check(outline->put_Width(2), "label: selection") &&
           Check(fill->put_Outline(outline.get()), "label: selection") &&
           Check(fill->QueryInterface(IID_ISymbol, symbol.out()), "label: selection");
}

// Reads one field as text for Print. The getter for the field's index is passed as a member
// pointer, so one function serves all three columns. A negative index, a failed read and an empty
// value all give "null"; a value that cannot be turned into a string gives "?".
std::string Value(IFeature* feature, IAnnotationClassExtension* extension,
                  HRESULT (STDMETHODCALLTYPE IAnnotationClassExtension::*index)(LONG*)) {
    LONG at = -1;
    Variant v, text;
    (extension->*index)(&at);
    if (at < 0 || FAILED(feature->get_Value(at, &v)) || v.vt == VT_NULL || v.vt == VT_EMPTY) return "null";
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return "?";
    return Utf8(text.bstrVal);
}

// Writes one tab-separated line per feature, in object id order. The features are fetched again
// here, so after a move the printed envelopes come from the stored rows.
void Print(IFeatureClass* annotation, IAnnotationClassExtension* extension) {
    for (const Ref<IFeature>& f : AnnotationFeatures(annotation)) {
        LONG oid = -1;
        f->get_OID(&oid);
        Ref<IAnnotationFeature> a;
        Ref<IElement> element;
        Ref<ITextElement> text;
        BString words;
        f->QueryInterface(IID_IAnnotationFeature, a.out());
        // The words are reached in steps, from the annotation feature to its element, to the text
        // element and then to the text; each step needs the object from the one before.
        if (a.get()) a->get_Annotation(&element);
        if (element.get()) element->QueryInterface(IID_ITextElement, text.out());
        if (text.get()) text->get_Text(&words);
        Ref<IGeometry> shape;
        f->get_Shape(&shape);
        double x0, y0, x1, y1;
        // The word "none" stays when the shape has no envelope. Very large coordinates are cut off
        // at the array's size by snprintf.
        char envelope[160] = "none";
        if (EnvelopeOf(shape.get(), &x0, &y0, &x1, &y1))
            std::snprintf(envelope, sizeof envelope, "%.3f %.3f %.3f %.3f", x0, y0, x1, y1);
        std::printf("%ld\tFeatureID %s\tAnnotationClassID %s\tStatus %s\t\"%s\"\t%s\n", long(oid),
                    Value(f.get(), extension, &IAnnotationClassExtension::get_FeatureIDFieldIndex).c_str(),
                    Value(f.get(), extension, &IAnnotationClassExtension::get_AnnotationClassIDFieldIndex).c_str(),
                    Value(f.get(), extension, &IAnnotationClassExtension::get_StatusFieldIndex).c_str(),
                    Utf8(words.get()).c_str(), envelope);
    }
}

// The class drawn on an image 600 pixels across fitted to the sources and
// the annotation's shapes, with a tenth of room around, so that moved labels
// are seen away from their sources; then, when the annotation was moved, the
// selection of each feature (the features' own selection drawing).
bool DrawClass(IFeatureClass* annotation, IAnnotationClassExtension* extension, const Sources& sources,
               bool selected, const std::string& path) {
    std::vector<Ref<IFeature>> all = AnnotationFeatures(annotation);
    // An inverted box, so that the first point or envelope taken sets all four sides. If nothing
    // is taken, x0 stays above x1, which is how the empty case is noticed below.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // Grows the box to cover another one. A source at (10, 20) and a label from (12, 21) to (30,
    // 25) together give 10, 20, 30, 25.
    auto take = [&](double a, double b, double c, double d) {
        x0 = std::min(x0, a);
        y0 = std::min(y0, b);
        x1 = std::max(x1, c);
        y1 = std::max(y1, d);
    };
    for (const Sources::Row& row : sources.rows) take(row.x, row.y, row.x, row.y);
    for (const Ref<IFeature>& f : all) {
        Ref<IGeometry> shape;
        double a, b, c, d;
        if (SUCCEEDED(f->get_Shape(&shape)) && EnvelopeOf(shape.get(), &a, &b, &c, &d)) take(a, b, c, d);
    }
    if (!(x0 <= x1)) x0 = y0 = 0, x1 = y1 = 100;  // no sources: an empty image
    const LONG width = 600;
    LONG height = 0;
    Ref<IDisplay> display;
    Ref<IClassSpatialReference> classReference;
    Ref<ISpatialReference> reference;
    Ref<ISymbol> selection;
    // The display uses the annotation class's own spatial reference, the one its shapes are stored
    // in. The image height comes back from the fitting and is needed again when the file is
    // written. The selection symbol is made only for a moved class and stays null otherwise.
    if (!Check(annotation->QueryInterface(IID_IClassSpatialReference, classReference.out()), "label: class") ||
        !Check(classReference->get_SpatialReference(&reference), "label: class") ||
        !FittedImageDisplay(x0, y0, x1, y1, width, 2400, reference.get(), display, &height, "label: display") ||
        (selected && !SelectionSymbol(selection)))
        return false;
    // The labels are all drawn before the first selection outline. In a single loop a later label
    // could cover the outline of an earlier one.
    for (const Ref<IFeature>& f : all) {
        Ref<IAnnotationFeature> a;
        if (!Check(f->QueryInterface(IID_IAnnotationFeature, a.out()), "label: feature") ||
            !Check(extension->Draw(a.get(), display.get(), nullptr), "label: the class cannot draw a feature"))
            return false;
    }
    constexpr LONG kSelectionPhase = 4;
    for (const Ref<IFeature>& f : all) {
        // Leaves at once when nothing was moved, so the null selection symbol is not passed on.
        if (!selected) break;
        Ref<IFeatureDraw> draw;
        if (!Check(f->QueryInterface(IID_IFeatureDraw, draw.out()), "label: feature") ||
            !Check(draw->Draw(kSelectionPhase, display.get(), selection.get(), VARIANT_FALSE, nullptr, 0),
                   "label: the selection cannot be drawn"))
            return false;
    }
    return WriteDisplayImage(display.get(), path, width, height, "label");
}

}  // namespace

// Runs the command and gives its exit code: the parser's own code for bad arguments, 1 when
// reading, building or drawing fails, and 0 once the image is written.
int RunLabel(grivex::Library&, const Options& options) {
    LabelArguments args;
    if (int bad = ParseLabelArguments(options.arguments, &args)) return bad;
    Sources sources;
    if (!ReadSources(args.sources, &sources)) return 1;
    Ref<IFeatureWorkspace> workspace;
    Ref<IFeatureClass> annotation, source;
    Ref<IRelationshipClass> link;
    Ref<IUnknown> extensionObject;
    Ref<IAnnotationClassExtension> extension;
    // The order of this chain matters. The extension is taken from the finished annotation class,
    // the sources are stored once the classes are linked, and the edits need stored sources to
    // fetch. Without --move the last step is skipped.
    if (!Make(CLSID_FeatureWorkspace, workspace, "label: workspace") ||
        !Classes(workspace.get(), args, sources, annotation, source, link) ||
        !Check(annotation->get_Extension(&extensionObject), "label: extension") ||
        !Check(extensionObject->QueryInterface(IID_IAnnotationClassExtension, extension.out()), "label: extension") ||
        !StoreSources(source.get(), sources) || !ApplyEdits(source.get(), args.edits) ||
        (args.move && !MoveAll(annotation.get(), args.dx, args.dy)))
        return 1;
    Print(annotation.get(), extension.get());
    return DrawClass(annotation.get(), extension.get(), sources, args.move, args.output) ? 0 : 1;
}

}  // namespace host
