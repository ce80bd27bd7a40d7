#include "engine/ui/UiClasses.h"

#include "engine/lua/ClassDecl.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace lumo::engine {
namespace {

glm::vec2 RtAnchored(RectTransform* r) { return r->AnchoredPosition(); }
void RtSetAnchored(RectTransform* r, glm::vec2 p) { r->SetAnchoredPosition(p); }
glm::vec2 RtOffsetMin(RectTransform* r) { return r->OffsetMin(); }
glm::vec2 RtOffsetMax(RectTransform* r) { return r->OffsetMax(); }
void RtSetOffsetMin(RectTransform* r, glm::vec2 v) { r->SetOffsetMin(v); }
void RtSetOffsetMax(RectTransform* r, glm::vec2 v) { r->SetOffsetMax(v); }
Rect RtRect(RectTransform* r) { return r->GetRect(); }
float ImgFill(Image* i) { return i->FillAmount(); }
void ImgSetFill(Image* i, float v) { i->SetFillAmount(v); }
float CanvasScale(Canvas* c) { return c->ScaleFactor(); }
bool CanvasIsRoot(Canvas* c) { return c->IsRootCanvas(); }
std::function<void(std::string)> TextOnLink(Text* t) { return t->onLinkClick; }
void TextSetOnLink(Text* t, std::function<void(std::string)> fn) { t->onLinkClick = std::move(fn); }
int TextLines(Text* t) { return t->Layout().lines; }

}  // namespace

void DeclareUiClasses() {
    Declare<Rect>("Rect", [](ClassDecl<Rect>& d) {
        d.Field<&Rect::x>("x").Field<&Rect::y>("y").Field<&Rect::width>("width").Field<&Rect::height>("height");
    });
    Declare<RectTransform>("RectTransform", [](ClassDecl<RectTransform>& d) {
        d.Base<Component>()
            .Field<&RectTransform::anchorMin>("anchorMin")
            .Field<&RectTransform::anchorMax>("anchorMax")
            .Field<&RectTransform::pivot>("pivot")
            .Field<&RectTransform::sizeDelta>("sizeDelta")
            .Property<&RtAnchored, &RtSetAnchored>("anchoredPosition")
            .Property<&RtOffsetMin, &RtSetOffsetMin>("offsetMin")
            .Property<&RtOffsetMax, &RtSetOffsetMax>("offsetMax")
            .Property<&RtRect>("rect");
        // Templates write the anchored position as a plain field.
        for (auto& f : d.Info().fields)
            if (f.name == "anchoredPosition") f.load = &binder::FieldLoad<RectTransform, &RectTransform::anchoredPosition>;
    });
    Declare<Canvas>("Canvas", [](ClassDecl<Canvas>& d) {
        d.Base<Component>()
            .Enum("RenderMode", {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}})
            .Field<&Canvas::renderMode>("renderMode")
            .Field<&Canvas::worldCamera>("worldCamera")
            .Field<&Canvas::sortingOrder>("sortingOrder")
            .Property<&CanvasScale>("scaleFactor")
            .Property<&CanvasIsRoot>("isRootCanvas");
    });
    Declare<CanvasScaler>("CanvasScaler", [](ClassDecl<CanvasScaler>& d) {
        d.Base<Component>()
            .Enum("ScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}})
            .Enum("ScreenMatchMode", {{"MatchWidthOrHeight", 0}, {"Expand", 1}, {"Shrink", 2}})
            .Field<&CanvasScaler::uiScaleMode>("uiScaleMode")
            .Field<&CanvasScaler::scaleFactor>("scaleFactor")
            .Field<&CanvasScaler::referenceResolution>("referenceResolution")
            .Field<&CanvasScaler::screenMatchMode>("screenMatchMode")
            .Field<&CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight");
    });
    Declare<GraphicRaycaster>("GraphicRaycaster", [](ClassDecl<GraphicRaycaster>& d) { d.Base<Component>(); });
    Declare<Graphic>("Graphic", [](ClassDecl<Graphic>& d) {
        d.Base<Component>().Field<&Graphic::color>("color").Field<&Graphic::raycastTarget>("raycastTarget");
    });
    Declare<Image>("Image", [](ClassDecl<Image>& d) {
        d.Base<Graphic>()
            .Enum("Type", {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}})
            .Enum("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}})
            .Enum("OriginHorizontal", {{"Left", 0}, {"Right", 1}})
            .Enum("OriginVertical", {{"Bottom", 0}, {"Top", 1}})
            .Field<&Image::sprite>("sprite")
            .Field<&Image::type>("type")
            .Field<&Image::fillMethod>("fillMethod")
            .Field<&Image::fillOrigin>("fillOrigin")
            .Field<&Image::preserveAspect>("preserveAspect")
            .Property<&ImgFill, &ImgSetFill>("fillAmount");
        for (auto& f : d.Info().fields)
            if (f.name == "fillAmount") f.load = &binder::FieldLoad<Image, &Image::fillAmount>;
    });
    Declare<RawImage>("RawImage", [](ClassDecl<RawImage>& d) {
        d.Base<Graphic>().Field<&RawImage::texture>("texture").Field<&RawImage::uvRect>("uvRect");
    });
    Declare<Text>("Text", [](ClassDecl<Text>& d) {
        d.Base<Graphic>()
            .Enum("TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                                 {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7},
                                 {"LowerRight", 8}})
            .Enum("HorizontalWrapMode", {{"Wrap", 0}, {"Overflow", 1}})
            .Enum("VerticalWrapMode", {{"Truncate", 0}, {"Overflow", 1}})
            .Field<&Text::text>("text")
            .Field<&Text::fontSize>("fontSize")
            .Field<&Text::alignment>("alignment")
            .Field<&Text::supportRichText>("supportRichText")
            .Field<&Text::lineSpacing>("lineSpacing")
            .Field<&Text::horizontalOverflow>("horizontalOverflow")
            .Field<&Text::verticalOverflow>("verticalOverflow")
            .Property<&TextOnLink, &TextSetOnLink>("onLinkClick")
            .Property<&TextLines>("lineCount");
    });
    Declare<CanvasGroup>("CanvasGroup", [](ClassDecl<CanvasGroup>& d) {
        d.Base<Component>()
            .Field<&CanvasGroup::alpha>("alpha")
            .Field<&CanvasGroup::interactable>("interactable")
            .Field<&CanvasGroup::blocksRaycasts>("blocksRaycasts")
            .Field<&CanvasGroup::ignoreParentGroups>("ignoreParentGroups");
    });
}

}  // namespace lumo::engine
