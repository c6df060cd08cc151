// The demo's legend: a map layer's legend group of a fill, a line and a
// marker class, rendered by the service's legend group into PNG swatches in
// a fresh temporary directory, which goes again afterwards.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "grivex/image_description.h"
#include "grivex/legend.h"
#include "host.h"
#include "platform/carto.h"
#include "platform/display.h"

namespace host {
namespace {

// Builds a small source legend, gives it to the map server legend group together with a patch
// size, an image type and a temporary directory, and reads the rendered classes back. This prefix
// ties two steps together: ShowLegendSwatches sets it as the virtual directory, and PrintSwatches
// strips it from each image URL to find the file on disk. The files have to be checked before the
// directory is removed, and the objects are released before that removal.
constexpr const char16_t* kVirtualDirectory = u"http://localhost/legend/";

// Creates an object of the suite or of its object model, asked for I.
template <class I> bool Make(REFCLSID clsid, const char* what, Ref<I>& out) {
    // The interface id is derived from I, which follows from the reference passed in, so the id
    // asked for and the pointer's type cannot disagree.
    return Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), out.out()), what);
}

// The value has its bytes in the order blue, green, red, so 0x0000FF is red and 0xFF0000 is blue.
bool Colour(LONG rgb, Ref<IColor>& colour) {
    return Make(CLSID_RgbColor, "CoCreateInstance(RgbColor)", colour) && Check(colour->put_RGB(rgb), "put_RGB");
}

// A source class of a label and a symbol, added to the group.
bool AddClass(ILegendGroup* group, const char16_t* label, IUnknown* symbol) {
    // Takes the symbol as IUnknown so that fill, line and marker symbols can all be passed, then
    // asks it for ISymbol. A symbol without that interface fails before the group is touched.
    Ref<ILegendClass> legendClass;
    Ref<ISymbol> asSymbol;
    return Make(CLSID_LegendClass, "CoCreateInstance(LegendClass)", legendClass) &&
           Check(symbol->QueryInterface(IID_ISymbol, asSymbol.out()), "ISymbol") &&
           Check(legendClass->put_Label(BString(label)), "put_Label") &&
           Check(legendClass->putref_Symbol(asSymbol.get()), "putref_Symbol") &&
           Check(group->AddClass(legendClass.get()), "AddClass");
}

// The layer's legend: a red fill, a blue line 2 points wide, a green marker
// of 10 points.
bool BuildSource(ILegendGroup* group) {
    Ref<IColor> red, blue, green;
    Ref<IFillSymbol> fill;
    Ref<ILineSymbol> line;
    Ref<IMarkerSymbol> marker;
    // The classes are added in the order Parks, Rivers, Wells, and each symbol gets its colour and
    // size before it is added. PrintSwatches expects exactly these three, so another class here
    // needs its count changed too.
    return Colour(0x0000FF, red) && Colour(0xFF0000, blue) && Colour(0x00A000, green) &&
           Check(group->put_Heading(BString(u"Land use")), "put_Heading") &&
           Make(CLSID_SolidFillSymbol, "CoCreateInstance(SolidFillSymbol)", fill) &&
           Check(fill->put_Color(red.get()), "put_Color") && AddClass(group, u"Parks", fill.get()) &&
           Make(CLSID_LineSymbol, "CoCreateInstance(LineSymbol)", line) &&
           Check(line->put_Color(blue.get()), "put_Color") && Check(line->put_Width(2), "put_Width") &&
           AddClass(group, u"Rivers", line.get()) &&
           Make(CLSID_SimpleMarkerSymbol, "CoCreateInstance(SimpleMarkerSymbol)", marker) &&
           Check(marker->put_Color(green.get()), "put_Color") && Check(marker->put_Size(10), "put_Size") &&
           AddClass(group, u"Wells", marker.get());
}

// Prints each rendered class: its label, its swatch's size in pixels, the
// file's size and its URL.
bool PrintSwatches(IMapServerLegendGroup* group, const std::string& directory) {
    BString heading;
    Ref<IMapServerLegendClasses> classes;
    LONG count = 0;
    // The collection pointer is tested apart from the result, since a call can succeed and still
    // hand back null.
    if (!Check(group->get_Heading(&heading), "get_Heading") ||
        !Check(group->get_LegendClasses(&classes), "get_LegendClasses") || !classes.get() ||
        !Check(classes->get_Count(&count), "get_Count"))
        return false;
    std::printf("\nLegend \"%s\" rendered into %s:\n", Utf8(heading.get() ? heading.get() : u"").c_str(),
                directory.c_str());
    const std::u16string prefix = kVirtualDirectory;
    // A count other than three makes the result false, but the classes that are there are still
    // listed.
    bool ok = count == 3;
    for (LONG i = 0; i < count; ++i) {
        Ref<IMapServerLegendClass> legendClass;
        Ref<IImageResult> image;
        BString label, url;
        LONG width = 0, height = 0;
        // A failed call ends the listing at once, unlike a missing file below, which is noted
        // while the remaining classes are still printed.
        if (!Check(classes->get_Element(i, &legendClass), "get_Element") ||
            !Check(legendClass->get_Label(&label), "get_Label") ||
            !Check(legendClass->get_SymbolImage(&image), "get_SymbolImage") || !image.get() ||
            !Check(image->get_ImageURL(&url), "get_ImageURL") || !Check(image->get_ImageWidth(&width), "width") ||
            !Check(image->get_ImageHeight(&height), "height"))
            return false;
        // A null string is replaced by an empty one, because a std::u16string must not be built
        // from a null pointer.
        const std::u16string text = url.get() ? url.get() : u"";
        std::error_code ec;
        uintmax_t bytes = 0;
        // The rest of the URL after the prefix is taken as a file name: the prefix followed by
        // a.png leads to a.png in the temporary directory. This form of file_size reports a
        // missing file through ec and does not throw.
        if (text.starts_with(prefix)) bytes = std::filesystem::file_size(directory + "/" + Utf8(text.substr(prefix.size()).c_str()), ec);
        if (!text.starts_with(prefix) || ec) {
            std::fprintf(stderr, "legend: no swatch file behind %s\n", Utf8(text.c_str()).c_str());
            ok = false;
        }
        std::printf("  %-8s %3d x %-3d pixels  %5ju bytes  %s\n", Utf8(label.get() ? label.get() : u"").c_str(),
                    int(width), int(height), bytes, Utf8(text.c_str()).c_str());
    }
    return ok;
}

}  // namespace

bool ShowLegendSwatches() {
    // A writable array is needed because mkdtemp replaces the six X characters in place with the
    // name it chose; the path is copied only after that.
    char pattern[] = "/tmp/grivex_legend_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("legend: mkdtemp");
        return false;
    }
    const std::string directory = pattern;
    bool ok = false;
    {
        // The inner block ends the life of these references before the directory is removed, so
        // the objects that work with it are released first.
        Ref<ILegendGroup> source;
        Ref<IMapServerLegendGroupImpl> group;
        Ref<IMapServerLegendPatch> patch;
        Ref<IImageType> type;
        Ref<IMapServerLegendGroup> legend;
        // The patch asks for swatches of 20 by 10 at 96 dpi, and the image type for PNG files
        // returned as URLs, which PrintSwatches relies on. The group is given its source, patch,
        // image type and both directories before the legend is read from it.
        ok = Make(CLSID_LegendGroup, "CoCreateInstance(LegendGroup)", source) && BuildSource(source.get()) &&
             Make(CLSID_MapServerLegendPatch, "CoCreateInstance(MapServerLegendPatch)", patch) &&
             Check(patch->put_Width(20), "put_Width") && Check(patch->put_Height(10), "put_Height") &&
             Check(patch->put_ImageDPI(96), "put_ImageDPI") &&
             Make(CLSID_ImageType, "CoCreateInstance(ImageType)", type) &&
             Check(type->put_ImageFormat(keloImagePNG), "put_ImageFormat") &&
             Check(type->put_ImageReturnType(keloImageReturnURL), "put_ImageReturnType") &&
             Make(CLSID_MapServerLegendGroup, "CoCreateInstance(MapServerLegendGroup)", group) &&
             Check(group->putref_LegendGroup(source.get()), "putref_LegendGroup") &&
             Check(group->putref_LegendPatch(patch.get()), "putref_LegendPatch") &&
             Check(group->putref_ImageType(type.get()), "putref_ImageType") &&
             Check(group->put_OutputDirectory(BString(String::FromUtf8(directory).c_str())), "put_OutputDirectory") &&
             Check(group->put_VirtualDirectory(BString(kVirtualDirectory)), "put_VirtualDirectory") &&
             Check(group->QueryInterface(IID_IMapServerLegendGroup, legend.out()), "IMapServerLegendGroup") &&
             PrintSwatches(legend.get(), directory);
    }
    // Reached whether or not the rendering worked, so a failed run leaves no directory behind if
    // it can be removed. The error code form does not throw, and a removal that fails makes the
    // whole result false even when the swatches were fine.
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
    if (ec) {
        std::fprintf(stderr, "legend: %s stays: %s\n", directory.c_str(), ec.message().c_str());
        ok = false;
    } else {
        std::printf("Removed %s\n", directory.c_str());
    }
    return ok;
}

}  // namespace host
