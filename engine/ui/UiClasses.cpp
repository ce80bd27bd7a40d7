/*
 * Registers the UI components with the scripting layer. DeclareUiClasses first has the render and
 * input classes declared, then describes each component by its base, enums, fields and properties.
 * Plain members are bound directly, while values that need a layout, a method call or a callback
 * go through the small wrappers above it. For anchoredPosition and fillAmount the loader is
 * replaced afterwards, so templates write the raw member while scripts still use the wrappers.
 */
#include "engine/ui/UiClasses.h"

#include "engine/lua/ClassDecl.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/render/RenderClasses.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace lumo::engine {
namespace {

// Lays the element out first, so a Transform moved since the last layout is reflected. The raw
// member may still hold the older value.
glm::vec2 RtAnchored(RectTransform* r) { return r->AnchoredPosition(); }
// Lays out before and after the write, so the Transform already carries the new position when the
// script goes on.
void RtSetAnchored(RectTransform* r, glm::vec2 p) { r->SetAnchoredPosition(p); }
// The anchored position less the pivot's share of sizeDelta: position 0, sizeDelta 100 and pivot
// 0.5 give -50 on that axis.
glm::vec2 RtOffsetMin(RectTransform* r) { return r->OffsetMin(); }
glm::vec2 RtOffsetMax(RectTransform* r) { return r->OffsetMax(); }
// Moves one corner and keeps the opposite one. From position 0, sizeDelta 100 and pivot 0.5,
// setting -30 gives sizeDelta 80 and position 10, and offsetMax stays at 50.
void RtSetOffsetMin(RectTransform* r, glm::vec2 v) { r->SetOffsetMin(v); }
// The mirror case: from the same start, setting 70 gives sizeDelta 120 and position 10, and
// offsetMin stays at -50.
void RtSetOffsetMax(RectTransform* r, glm::vec2 v) { r->SetOffsetMax(v); }
// The origin is the pivot, so a 100 by 40 element with a centred pivot answers x -50 and y -20.
// Changing the returned copy does not resize the element.
Rect RtRect(RectTransform* r) { return r->GetRect(); }
float ImgFill(Image* i) { return i->FillAmount(); }
// Goes through the setter because that is where the 0..1 range is kept. Binding the member
// directly would let scripts store any number.
void ImgSetFill(Image* i, float v) { i->SetFillAmount(v); }
float CanvasScale(Canvas* c) { return c->ScaleFactor(); }
bool CanvasIsRoot(Canvas* c) { return c->IsRootCanvas(); }
Canvas* CanvasRoot(Canvas* c) { return c->RootCanvas(); }
// Hands out a copy of the callback, so a script that keeps it still has the old one after the
// property is set again.
std::function<void(std::string)> TextOnLink(Text* t) { return t->onLinkClick; }
void TextSetOnLink(Text* t, std::function<void(std::string)> fn) { t->onLinkClick = std::move(fn); }
// Runs the layout if the text or rectangle changed, so the count is right straight after an
// assignment. Lines dropped by truncation are not counted.
int TextLines(Text* t) { return t->Layout().lines; }

}  // namespace

void DeclareUiClasses() {
    // RectTransform.rect and RawImage.uvRect below are of the type declared here.
    DeclareRenderClasses();  // Rect
    DeclareInputClasses();
    Declare<RectTransform>("RectTransform", "The transform of a UI element: anchors, pivot and size inside its parent's rectangle.", [](ClassDecl<RectTransform>& d) {
        // Writing anchors, pivot or sizeDelta only stores the value; the Transform follows at the
        // next query or UI pass. anchoredPosition and the offsets lay out at once. The loader swap
        // below spares templates that: a raw write leaves the first layout for later, when it can
        // still tell whether the Transform was moved in between.
        d.Base<Component>()
            .Field<&RectTransform::anchorMin>("anchorMin", "Lower-left anchor, 0..1 of the parent's rectangle.")
            .Field<&RectTransform::anchorMax>("anchorMax", "Upper-right anchor, 0..1 of the parent's rectangle.")
            .Field<&RectTransform::pivot>("pivot", "The point it scales and rotates around, 0..1 of its own rectangle.")
            .Field<&RectTransform::sizeDelta>("sizeDelta", "Size relative to the distance between the anchors.")
            .Property<&RtAnchored, &RtSetAnchored>("anchoredPosition", "Pivot position relative to the anchors.")
            .Property<&RtOffsetMin, &RtSetOffsetMin>("offsetMin", "Lower-left corner relative to the lower-left anchor.")
            .Property<&RtOffsetMax, &RtSetOffsetMax>("offsetMax", "Upper-right corner relative to the upper-right anchor.")
            .Property<&RtRect>("rect", "The element's rectangle in its own space (a copy).");
        // Templates write the anchored position as a plain field.
        for (auto& f : d.Info().fields)
            if (f.name == "anchoredPosition") f.load = &binder::FieldLoad<RectTransform, &RectTransform::anchoredPosition>;
    });
    Declare<Canvas>("Canvas", "The root of a UI tree: how its elements reach the screen.", [](ClassDecl<Canvas>& d) {
        // rootCanvas, scaleFactor and isRootCanvas have no setter, as they are answers worked out
        // by the canvas and not settings.
        d.Base<Component>()
            .Enum("RenderMode", {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}}, "Where the canvas draws.")
            .Field<&Canvas::renderMode>("renderMode", "A RenderMode value.")
            .Field<&Canvas::worldCamera>("worldCamera", "The camera of a camera-space or world-space canvas.")
            .Field<&Canvas::sortingOrder>("sortingOrder", "Drawing order among canvases (higher on top).")
            .Field<&Canvas::overrideSorting>("overrideSorting", "A nested canvas draws in its own place, by its own sorting layer and order.")
            .Field<&Canvas::sortingLayerName>("sortingLayerName", "The sorting layer it draws in (\"Default\").")
            .Property<&CanvasRoot>("rootCanvas", "The topmost canvas above it (itself at the top).")
            .Property<&CanvasScale>("scaleFactor", "The scale the canvas scaler set.")
            .Property<&CanvasIsRoot>("isRootCanvas", "Whether no canvas lies above it.");
    });
    Declare<CanvasScaler>("CanvasScaler", "Scales a canvas's elements to the screen.", [](ClassDecl<CanvasScaler>& d) {
        // scaleFactor here is a setting, used in ConstantPixelSize mode, while the property of the
        // same name on Canvas is the scale that results.
        d.Base<Component>()
            .Enum("ScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}}, "How elements are scaled.")
            .Enum("ScreenMatchMode", {{"MatchWidthOrHeight", 0}, {"Expand", 1}, {"Shrink", 2}}, "How a reference resolution is matched.")
            .Field<&CanvasScaler::uiScaleMode>("uiScaleMode", "A ScaleMode value.")
            .Field<&CanvasScaler::scaleFactor>("scaleFactor", "The scale in ConstantPixelSize mode.")
            .Field<&CanvasScaler::referenceResolution>("referenceResolution", "The resolution the UI was laid out for.")
            .Field<&CanvasScaler::screenMatchMode>("screenMatchMode", "A ScreenMatchMode value.")
            .Field<&CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight", "0 matches the width, 1 the height, between blends.");
    });
    // Has no settings of its own beyond those of Component; what counts is that it is present on a
    // canvas.
    Declare<GraphicRaycaster>("GraphicRaycaster", "Lets pointer events reach the graphics whose nearest canvas is its own.", [](ClassDecl<GraphicRaycaster>& d) { d.Base<Component>(); });
    // Image, RawImage and Text name this class as their base, so colour and raycastTarget are
    // declared once, here.
    Declare<Graphic>("Graphic", "Base of drawn UI elements: a colour and whether taps hit it.", [](ClassDecl<Graphic>& d) {
        d.Base<Component>().Field<&Graphic::color>("color", "Tint colour (alpha included).").Field<&Graphic::raycastTarget>("raycastTarget", "Whether pointer taps hit it.");
    });
    Declare<Image>("Image", "A UI element that draws a sprite, optionally filled in part.", [](ClassDecl<Image>& d) {
        // fillOrigin is a plain integer read according to fillMethod: 1 means Right for a
        // horizontal fill and Top for a vertical one. A horizontal fill of 0.25 on a rectangle 200
        // wide keeps 50 from the origin side.
        d.Base<Graphic>()
            .Enum("Type", {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}}, "How the sprite fills the rectangle.")
            .Enum("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}}, "How a Filled image fills.")
            .Enum("OriginHorizontal", {{"Left", 0}, {"Right", 1}}, "Where a horizontal fill starts.")
            .Enum("OriginVertical", {{"Bottom", 0}, {"Top", 1}}, "Where a vertical fill starts.")
            .Field<&Image::sprite>("sprite", "The sprite drawn.")
            .Field<&Image::type>("type", "A Type value.")
            .Field<&Image::fillMethod>("fillMethod", "A FillMethod value.")
            .Field<&Image::fillOrigin>("fillOrigin", "Where the fill starts (an Origin value).")
            .Field<&Image::preserveAspect>("preserveAspect", "Keep the sprite's aspect ratio.")
            .Property<&ImgFill, &ImgSetFill>("fillAmount", "How much of a Filled image shows, 0 to 1.");
        // Replaces the loader so a template's number is stored as given, without passing through
        // SetFillAmount. The match is by name, so renaming the property above without this string
        // would silently drop the replacement.
        for (auto& f : d.Info().fields)
            if (f.name == "fillAmount") f.load = &binder::FieldLoad<Image, &Image::fillAmount>;
    });
    Declare<RawImage>("RawImage", "A UI element that draws a texture.", [](ClassDecl<RawImage>& d) {
        // uvRect starts as 0, 0, 1, 1, which is the whole texture.
        d.Base<Graphic>().Field<&RawImage::texture>("texture", "The texture drawn.").Field<&RawImage::uvRect>("uvRect", "The part of the texture drawn, in 0..1 texture coordinates.");
    });
    Declare<Text>("Text", "A UI element that draws text, with optional rich-text colour and link tags.", [](ClassDecl<Text>& d) {
        // The enum numbers must equal those in Text.h. For TextAnchor the order matters too,
        // because the layout divides the value by 3 to get the row and takes the remainder as the
        // column.
        d.Base<Graphic>()
            .Enum("TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                                 {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7},
                                 {"LowerRight", 8}}, "Where the text sits in its rectangle.")
            .Enum("HorizontalWrapMode", {{"Wrap", 0}, {"Overflow", 1}}, "What happens to lines wider than the rectangle.")
            .Enum("VerticalWrapMode", {{"Truncate", 0}, {"Overflow", 1}}, "What happens to lines below the rectangle.")
            .Field<&Text::text>("text", "The text shown.")
            .Field<&Text::fontSize>("fontSize", "Font size in pixels.")
            .Field<&Text::alignment>("alignment", "A TextAnchor value.")
            .Field<&Text::supportRichText>("supportRichText", "Read colour and link tags.")
            .Field<&Text::lineSpacing>("lineSpacing", "Line height as a multiple of the font's.")
            .Field<&Text::horizontalOverflow>("horizontalOverflow", "A HorizontalWrapMode value.")
            .Field<&Text::verticalOverflow>("verticalOverflow", "A VerticalWrapMode value.")
            .Property<&TextOnLink, &TextSetOnLink>("onLinkClick", "Called with a link's id when a link is tapped.")
            .Property<&TextLines>("lineCount", "Lines of the current layout.");
    });
    Declare<CanvasGroup>("CanvasGroup", "Fades and blocks a whole UI subtree at once.", [](ClassDecl<CanvasGroup>& d) {
        // Alphas of nested groups multiply: 0.5 inside 0.5 shows at 0.25. Setting alpha to 0
        // changes neither interactable nor blocksRaycasts, which are separate fields.
        d.Base<Component>()
            .Field<&CanvasGroup::alpha>("alpha", "Opacity of the subtree, 0 to 1.")
            .Field<&CanvasGroup::interactable>("interactable", "Whether the subtree takes input.")
            .Field<&CanvasGroup::blocksRaycasts>("blocksRaycasts", "Whether the subtree catches pointer taps.")
            .Field<&CanvasGroup::ignoreParentGroups>("ignoreParentGroups", "Ignore the groups above it.");
    });
}

}  // namespace lumo::engine
