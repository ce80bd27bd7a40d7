/*
 * Declares the painters, their check records, the progress checkers and the colour eraser to the
 * script layer. DeclarePaintApi is the entry point: it has the engine's own classes declared, then
 * describes each class by its script names, its accessors and a help text. The small functions
 * before it adapt C++ signatures for those declarations, turning enums into integers, handles into
 * plain pointers and default arguments into explicit ones. Record helpers hand what they create to
 * the shared RenderObjects store. The mode tables must agree with the enums in the painters'
 * headers, because the setters cast without looking at them.
 */
#include "toolkit/paint/PaintApi.h"

#include <memory>

#include "engine/bundles/TextAsset.h"
#include "engine/lua/ClassDecl.h"
#include "engine/render/RenderClasses.h"
#include "engine/render/RenderObjects.h"
#include "toolkit/paint/EraseColor.h"
#include "toolkit/paint/LumoPaint3D.h"
#include "toolkit/paint/LumoPainter.h"
#include "toolkit/paint/LumoRenderTexturePainter.h"
#include "toolkit/paint/PaintCheckers.h"

namespace lumo {
namespace {

using engine::ClassDecl;
using engine::Declare;

// ---- LumoPainter
void PClick(LumoPainter* p, glm::vec3 pos, Camera* cam, Texture* pen, float scale, Material* mat, RenderTexture* rt, bool uv) {
    // Null arguments have a meaning in ClickDraw: the main camera, the pen material's main
    // texture, the pen material itself and the painter's canvas stand in for a missing camera,
    // pen, material and target.
    p->ClickDraw(pos, cam, pen, scale, mat, rt, uv);
}
void PDraw(LumoPainter* p, glm::vec3 pos, Camera* cam, RenderTexture* rt, bool outside, bool uv) {
    // Nothing is filled in here: a null rt draws nothing, so scripts have to pass the canvas
    // themselves. A null camera is accepted just when uv is true and no colliders are listed.
    p->Drawing(pos, cam, rt, outside, uv);
}
// A default argument is not part of a member function's type, so binding ResetCanvas directly
// would lose it. The wrapper makes the target an explicit parameter, and null selects the
// painter's canvas.
void PReset(LumoPainter* p, RenderTexture* rt) { p->ResetCanvas(rt); }
int PType(LumoPainter* p) { return static_cast<int>(p->paintType); }
// The cast accepts whatever integer it gets. A number outside the enum, such as 7, ends in the
// else branches of LumoPainter: Init shows the canvas as the main texture and SetIsErase paints
// with 5 and 1. Changing the mode after Init does not prepare the materials again; Drawing and
// ResetCanvas read the new mode on their next call, while the pen's blend values stay until the
// erase flag changes.
void PSetType(LumoPainter* p, int t) { p->paintType = static_cast<LumoPainter::PaintType>(t); }
// Returns a new list of plain pointers, one for each handle and in the same order. Adding to or
// removing from it does not change the painter; the list has to be assigned back through
// PSetColliders.
std::vector<MeshCollider*> PColliders(LumoPainter* p) {
    std::vector<MeshCollider*> out;
    for (auto& c : p->m_colliders) out.push_back(c.Get());
    return out;
}
// Replaces the whole list instead of adding to it. An empty list is meaningful: TouchToUV then
// stops ray casting and uses the sprite or UI mapping. A null entry still counts as an entry, so a
// list holding nothing else keeps ray casting on and matches no collider.
void PSetColliders(LumoPainter* p, std::vector<MeshCollider*> list) {
    p->m_colliders.clear();
    for (MeshCollider* c : list) p->m_colliders.emplace_back(c);
}

// ---- LumoRenderTexturePainter
int QType(LumoRenderTexturePainter* p) { return static_cast<int>(p->paintType); }
// The numbers are not those of LumoPainter: 1 is DrawLine here but ScribbleOverlay there, so a
// mode number must not be carried from one painter to the other. The value matters most before
// Init, which picks the shader and both materials from it. A number outside the enum leaves Init
// without a pen material, and the drawing calls then return at once.
void QSetType(LumoRenderTexturePainter* p, int t) { p->paintType = static_cast<LumoRenderTexturePainter::PaintType>(t); }
void QClick(LumoRenderTexturePainter* p, glm::vec3 pos, Camera* cam, Texture* pen, float scale, Material* mat, RenderTexture* rt) {
    // There is no flag for local positions as in PClick, because this painter maps screen points
    // alone.
    p->ClickDraw(pos, cam, pen, scale, mat, rt);
}

// ---- LumoPaint3D
int MType(LumoPaint3D* p) { return static_cast<int>(p->paintType); }
// This class has an enum of its own, cast unchecked as in the other setters, and scripts see it
// through kOtherTypes.
void MSetType(LumoPaint3D* p, int t) { p->paintType = static_cast<LumoPaint3D::PaintType>(t); }
void MDraw(LumoPaint3D* p, glm::vec3 pos, Camera* cam, Material* mat, bool useScreen, std::function<void(glm::vec3)> end) {
    // The callback takes one vector and is passed on as received; this wrapper neither calls nor
    // tests it.
    p->Drawing(pos, cam, mat, useScreen, end);
}
void MClick(LumoPaint3D* p, glm::vec3 pos, Camera* cam, Texture* pen, float scale, Material* mat, RenderTexture* rt) {
    p->ClickDraw(pos, cam, pen, scale, mat, rt);
}
void MReset(LumoPaint3D* p, RenderTexture* rt) { p->ResetCanvas(rt); }
// Takes no target and passes null, so scripts can use ResetRenerTex without an argument, where
// ResetCanvas expects one.
void MResetRener(LumoPaint3D* p) { p->ResetCanvas(nullptr); }
// The material parameter is unnamed because it is not used: scripts may pass one, but it has no
// influence on the copy.
void MShow(LumoPaint3D* p, Texture* t, Material*) { p->ShowTexture(t); }

// ---- records
template <class R>
R* NewRecord() {
    // Ownership goes to the shared store, so the caller gets a plain pointer and must not delete
    // it. The record starts with the defaults of its class.
    return engine::RenderObjects::Shared().Keep(std::make_unique<R>());
}
// Works for both record types, since it touches just gridSize and checkPoints, which each of them
// has. The two kinds of failure are reported differently: a missing asset throws, while text that
// cannot be read is logged and gives null, so callers have to test the result.
template <class R>
R* RecordFromText(engine::TextAsset* text) {
    if (!text) throw std::runtime_error("FromText needs a text asset");
    // The record stays in a local owner while it is being filled, so a failed read frees it on
    // return and no half-filled record reaches the store.
    auto r = std::make_unique<R>();
    std::string why;
    if (!ReadCheckRecord(text->Text(), r->gridSize, r->checkPoints, why)) {
        // The asset's name goes into the message because the null result does not tell the caller
        // which record failed or why.
        engine::Log::Error("check record " + text->Name() + ": " + why);
        return nullptr;
    }
    // Moved to the store after a successful read; from here on r is empty and the returned pointer
    // is the way to reach the record.
    return engine::RenderObjects::Shared().Keep(std::move(r));
}
template <class R>
int RecordCount(R* r) {
    // Counted at each read rather than stored, so it stays right after a script changes
    // checkPoints. The cast gives scripts a plain int instead of an unsigned size.
    return static_cast<int>(r->checkPoints.size());
}

void SCSet(LumoPaintCompleteChecker* c, Texture2D* t, Texture2D* pen, float scale, int minAlpha) {
    // Passes exactly four arguments, which fixes the signature scripts see. The mesh checker's
    // method of the same name takes a fifth and is bound directly.
    c->SetDataByTexture(t, pen, scale, minAlpha);
}
// These four getters are free functions with the object as first parameter, the same shape as
// PType. Property takes them as it takes member functions, and as no setters go with them, scripts
// can read but not assign.
float SCProgress(LumoPaintCompleteChecker* c) { return c->Progress(); }
float PCProgress(LumoPainterProgressChecker* c) { return c->Progress(); }
LumoRenderTexturePainter* SCPainter(LumoPaintCompleteChecker* c) { return c->Painter(); }
LumoPaint3D* PCPainter(LumoPainterProgressChecker* c) { return c->Painter(); }

// Keep these values equal to LumoPainter::PaintType. Nothing checks them against each other: a
// script that picks DrawLine sends 2, and PSetType casts that 2 straight to the enum, so
// renumbering one side would select another mode without an error.
const std::vector<std::pair<std::string, long long>> kPainterTypes = {
    {"Scribble", 0}, {"ScribbleOverlay", 1}, {"DrawLine", 2}, {"DrawColorfulLine", 3}, {"None", 100}};
// Shared by LumoRenderTexturePainter and LumoPaint3D. It lacks ScribbleOverlay, so the line modes
// sit one lower than in kPainterTypes: DrawLine is 1 and DrawColorfulLine is 2. If the enum of one
// of the two classes changes, that class needs a table of its own.
const std::vector<std::pair<std::string, long long>> kOtherTypes = {
    {"Scribble", 0}, {"DrawLine", 1}, {"DrawColorfulLine", 2}, {"None", 100}};

}  // namespace

void DeclarePaintApi() {
    // The engine's classes come first, as the declarations below build on them: Component and
    // EngineObject serve as bases, and materials, textures, cameras and meshes appear as member
    // and argument types.
    engine::DeclareRenderClasses();
    engine::DeclareSceneClasses();
    // Members whose change has to reach a material go through a Property with a setter, such as
    // sourceTex, isErase and renderTexture. Plain settings are Fields that scripts write directly,
    // and the painter notices them when it next reads them: brushScale at the next Drawing call,
    // isAutoInit just on the first frame. Turning a Property into a Field would compile but skip
    // the material update.
    Declare<LumoPainter>("LumoPainter", "Paints strokes into its render texture and shows it on a sprite, a raw image or listed mesh colliders.", [](ClassDecl<LumoPainter>& d) {
        // The quoted names are what scripts use, apart from the C++ names beside them. Renaming a
        // C++ member needs a change in the template argument alone, while changing a quoted name
        // breaks the scripts that use it. penMat is a plain Field, so a pen material assigned
        // after Init does not get the blend values until isErase next changes.
        d.Base<engine::Component>()
            .Enum("PaintType", kPainterTypes, "Scribble reveals the source; ScribbleOverlay a second canvas; DrawLine one colour; DrawColorfulLine a colour cycle; None free painting.")
            .Property<&PType, &PSetType>("paintType", "The mode, a LumoPainter.PaintType.")
            .Field<&LumoPainter::useVectorGraphic>("useVectorGraphic", "Strokes as discs and quads (true) or stamped pen textures.")
            .Property<&LumoPainter::SourceTex, &LumoPainter::SetSourceTex>("sourceTex", "The picture to reveal; also \"_SourceTex\" of the canvas material.")
            .Property<&LumoPainter::RenderTexWidth>("renderTexWidth", "Canvas width in pixels (256).")
            .Property<&LumoPainter::RenderTexHeight>("renderTexHeight", "Canvas height in pixels (256).")
            .Property<&LumoPainter::PenColor, &LumoPainter::SetPenColor>("penColor", "Pen colour (white).")
            .Field<&LumoPainter::brushScale>("brushScale", "Scale of the pen texture (1).")
            .Field<&LumoPainter::drawLerpDamp>("drawLerpDamp", "Stamp spacing as a fraction of the brush (0.02).")
            .Property<&LumoPainter::IsErase, &LumoPainter::SetIsErase>("isErase", "Eraser mode; after Init it rewrites the pen's blend at once.")
            .Field<&LumoPainter::paintColorful>("paintColorful", "Colours of the DrawColorfulLine cycle.")
            .Field<&LumoPainter::colorChangeRate>("colorChangeRate", "Cycle steps per second (1).")
            .Field<&LumoPainter::isAutoInit>("isAutoInit", "Init on the first frame.")
            .Field<&LumoPainter::isAutoDestroy>("isAutoDestroy", "Kept for scripts; no effect.")
            .Field<&LumoPainter::isShowSource>("isShowSource", "At Init fill the canvas with the source instead of clearing it.")
            .Field<&LumoPainter::penMat>("penMat", "Pen material; its main texture is the brush.")
            .Field<&LumoPainter::canvasMat>("canvasMat", "Material that shows the canvas.")
            .Field<&LumoPainter::canvasMat2>("canvasMat2", "Second canvas material (ScribbleOverlay).")
            .Property<&LumoPainter::GetRenderTexture, &LumoPainter::SetRenderTexture>("renderTexture", "The canvas; also \"_RenderTex\" of canvasMat.")
            .Property<&LumoPainter::GetRenderTexture2, &LumoPainter::SetRenderTexture2>("renderTexture2", "Second canvas (ScribbleOverlay).")
            .Property<&LumoPainter::IsInited>("isInited", "Init has run.")
            .Field<&LumoPainter::m_isKGUI>("m_isKGUI", "On a UI raw image instead of a sprite.")
            .Property<&PColliders, &PSetColliders>("m_colliders", "Mesh colliders touches ray cast against; empty: the sprite or UI mapping.")
            .Method<&LumoPainter::Init>("Init", "Prepares canvases and materials; runs once.")
            .Method<&LumoPainter::ShowTexture>("ShowTexture", "Copies a texture over the whole canvas.")
            .Method<&LumoPainter::ClearCanvas>("ClearCanvas", "Clears a render texture (nil: the canvas) to transparent black.")
            .Method<&PReset>("ResetCanvas", "Clears a render texture (nil: the canvas) to the mode's start colour.")
            .Method<&PClick>("ClickDraw", "(screenPosOrUV, camera, pen, penScale, drawMat, rt, posIsUV) stamps one pen texture.")
            .Method<&PDraw>("Drawing", "(screenPosOrUV, camera, rt, drawOutside, posIsUV) extends the stroke to the point.")
            .Method<&LumoPainter::EndDraw>("EndDraw", "Ends the stroke.")
            .Method<&LumoPainter::DrawRT2OtherRT>("DrawRT2OtherRT", "(rt, otherRt, drawMat) draws rt over all of otherRt (nil material: the pen's).")
            .Method<&LumoPainter::ShowScribbleComplete>("ShowScribbleComplete", "Shows the finished picture (eraser: clears the cover).");
    });
    // The moment a setting is written matters here. Init reads the shaders, the mode,
    // useSourceTexSize and isShowSource, so changing those later has no effect until Dispose and
    // another Init. Brush scale, stamp spacing and the pen texture are read at each stroke step.
    // The size, colour, alpha, source and mask setters act on the live canvas or its material.
    Declare<LumoRenderTexturePainter>("LumoRenderTexturePainter", "A painter with its own canvas, materials and quad (100 pixels a unit).", [](ClassDecl<LumoRenderTexturePainter>& d) {
        // penMat, canvasMat and renderTexture have no setter because the painter owns them. They
        // are null before Init and again after Dispose, so scripts should fetch them anew instead
        // of keeping them. penColor just stores the colour; the pen material receives it at the
        // next ClickDraw, or at the next Drawing in a line mode.
        d.Base<engine::Component>()
            .Enum("PaintType", kOtherTypes, "Scribble, DrawLine, DrawColorfulLine, None.")
            .Property<&QType, &QSetType>("paintType", "The mode, a LumoRenderTexturePainter.PaintType.")
            .Property<&LumoRenderTexturePainter::SortingLayerName, &LumoRenderTexturePainter::SetSortingLayerName>("sortingLayerName", "Sorting layer of the quad (\"Default\").")
            .Property<&LumoRenderTexturePainter::SortingOrder, &LumoRenderTexturePainter::SetSortingOrder>("sortingOrder", "Sorting order of the quad (0).")
            .Field<&LumoRenderTexturePainter::useSourceTexSize>("useSourceTexSize", "At Init the canvas takes the source's size.")
            .Property<&LumoRenderTexturePainter::CanvasWidth, &LumoRenderTexturePainter::SetCanvasWidth>("canvasWidth", "Canvas width (512); below 2 ignored; after Init it resizes and resets.")
            .Property<&LumoRenderTexturePainter::CanvasHeight, &LumoRenderTexturePainter::SetCanvasHeight>("canvasHeight", "Canvas height (512); below 2 ignored; after Init it resizes and resets.")
            .Property<&LumoRenderTexturePainter::CanvasColor, &LumoRenderTexturePainter::SetCanvasColor>("canvasColor", "Canvas clear colour; also the canvas material's colour.")
            .Property<&LumoRenderTexturePainter::CanvasAlpha, &LumoRenderTexturePainter::SetCanvasAlpha>("canvasAlpha", "Canvas alpha; also \"_Alpha\" of the canvas material.")
            .Field<&LumoRenderTexturePainter::useVectorGraphic>("useVectorGraphic", "Vector or stamped strokes.")
            .Field<&LumoRenderTexturePainter::penTex>("penTex", "The brush stamp.")
            .Property<&LumoRenderTexturePainter::SourceTexture, &LumoRenderTexturePainter::SetSourceTexture>("sourceTexture", "Picture to reveal.")
            .Property<&LumoRenderTexturePainter::MaskTexture, &LumoRenderTexturePainter::SetMaskTexture>("maskTexture", "Mask picture (\"_MaskTex\").")
            .Property<&LumoRenderTexturePainter::PaintShader, &LumoRenderTexturePainter::SetPaintShader>("paintShader", "Shader of the pen and non-scribble canvases.")
            .Property<&LumoRenderTexturePainter::ScribbleShader, &LumoRenderTexturePainter::SetScribbleShader>("scribbleShader", "Shader of the Scribble canvas.")
            .Field<&LumoRenderTexturePainter::m_cullMode>("m_cullMode", "\"_CullMode\" of its materials (2).")
            .Property<&LumoRenderTexturePainter::PenColor, &LumoRenderTexturePainter::SetPenColor>("penColor", "Pen colour (red).")
            .Field<&LumoRenderTexturePainter::brushScale>("brushScale", "Pen texture scale (1).")
            .Field<&LumoRenderTexturePainter::drawLerpDamp>("drawLerpDamp", "Stamp spacing fraction (0.02).")
            .Property<&LumoRenderTexturePainter::IsErase, &LumoRenderTexturePainter::SetIsErase>("isErase", "Eraser mode.")
            .Field<&LumoRenderTexturePainter::paintColorful>("paintColorful", "Colour cycle of DrawColorfulLine.")
            .Field<&LumoRenderTexturePainter::colorChangeRate>("colorChangeRate", "Cycle speed (1).")
            .Field<&LumoRenderTexturePainter::isAutoInit>("isAutoInit", "Init on the first frame.")
            .Field<&LumoRenderTexturePainter::isAutoDestroy>("isAutoDestroy", "Dispose when destroyed (true).")
            .Field<&LumoRenderTexturePainter::isShowSource>("isShowSource", "Fill the canvas with the source at Init.")
            .Property<&LumoRenderTexturePainter::GetRenderTexture>("renderTexture", "The canvas.")
            .Property<&LumoRenderTexturePainter::IsInited>("isInited", "Init has run.")
            .Property<&LumoRenderTexturePainter::PenMat>("penMat", "Pen material made at Init.")
            .Property<&LumoRenderTexturePainter::CanvasMat>("canvasMat", "Canvas material made at Init.")
            .Method<&LumoRenderTexturePainter::Init>("Init", "Makes canvas, materials and quad; runs once.")
            .Method<&LumoRenderTexturePainter::CreateMat>("CreateMat", "(shader, colour, src, dst, alpha, cutoff) a new material the painter keeps.")
            .Method<&QClick>("ClickDraw", "(screenPos, camera, pen, penScale, drawMat, rt) stamps once; nothing before Init.")
            .Method<&LumoRenderTexturePainter::Drawing>("Drawing", "(screenPos, camera, drawOutside) extends the stroke; nothing before Init.")
            .Method<&LumoRenderTexturePainter::EndDraw>("EndDraw", "Ends the stroke.")
            .Method<&LumoRenderTexturePainter::ResetCanvas>("ResetCanvas", "Clears the canvas to the mode's start colour.")
            .Method<&LumoRenderTexturePainter::ClearCanvas>("ClearCanvas", "Clears the canvas to transparent black.")
            .Method<&LumoRenderTexturePainter::ShowScribbleComplete>("ShowScribbleComplete", "Shows the finished picture.")
            .Method<&LumoRenderTexturePainter::Dispose>("Dispose", "Releases the canvas, quad and materials Init made.");
    });
    Declare<LumoResizePainterQuad>("LumoResizePainterQuad", "Gives a LumoPainter's object a quad (and collider shape) of its canvas size.", [](ClassDecl<LumoResizePainterQuad>& d) {
        // The field can be written as well as read. A mesh assigned before the component's first
        // frame is used in place of a built one. Assigning later changes the field but not the
        // filter or collider, which are given their mesh once.
        d.Base<engine::Component>().Field<&LumoResizePainterQuad::_mesh>("_mesh", "The quad it built.");
    });
    // Several names differ from those of the other painters, and scripts must use them as written:
    // the pen colour is PenColor with a capital, the texture size is m_renderTexWidth and
    // m_renderTexHeight, and the receive members are spelt with recive. The size is a plain
    // writable Field here, while LumoPainter offers its size for reading alone.
    Declare<LumoPaint3D>("LumoPaint3D", "Paints on a model by ray cast and composites into the receive texture (\"_BaseMap\").", [](ClassDecl<LumoPaint3D>& d) {
        // Some pairs look alike but take different routes. The reciveTexture property goes through
        // SetReciveTextureRT, whereas the SetReciveTexture method is a separate function. In the
        // same way the reciveMat property uses SetReciveMatProp, not the SetReciveMat method.
        // Drawing, ClickDraw, ResetCanvas and ShowTexture are bound through the wrappers above, so
        // a change to their C++ signatures has to be followed there.
        d.Base<engine::Component>()
            .Enum("PaintType", kOtherTypes, "Scribble, DrawLine, DrawColorfulLine, None.")
            .Property<&MType, &MSetType>("paintType", "The mode, a LumoPaint3D.PaintType.")
            .Field<&LumoPaint3D::useVectorGraphic>("useVectorGraphic", "Vector or stamped strokes.")
            .Property<&LumoPaint3D::SourceTex, &LumoPaint3D::SetSourceTex>("sourceTex", "Picture for isShowSource; also \"_SourceTex\" of canvasMat.")
            .Field<&LumoPaint3D::m_renderTexWidth>("m_renderTexWidth", "Size of both render textures (256).")
            .Field<&LumoPaint3D::m_renderTexHeight>("m_renderTexHeight", "Size of both render textures (256).")
            .Property<&LumoPaint3D::PenColor, &LumoPaint3D::SetPenColor>("PenColor", "Pen colour (white).")
            .Field<&LumoPaint3D::brushScale>("brushScale", "Pen texture scale (1).")
            .Field<&LumoPaint3D::drawLerpDamp>("drawLerpDamp", "Kept for scripts.")
            .Field<&LumoPaint3D::layerMask>("layerMask", "Layers of the stroke ray cast; empty by default, so set it.")
            .Property<&LumoPaint3D::IsErase, &LumoPaint3D::SetIsErase>("isErase", "Eraser mode.")
            .Field<&LumoPaint3D::clearColor>("clearColor", "Canvas clear colour.")
            .Field<&LumoPaint3D::paintColorful>("paintColorful", "Colour cycle of DrawColorfulLine.")
            .Field<&LumoPaint3D::colorChangeRate>("colorChangeRate", "Cycle speed (1).")
            .Field<&LumoPaint3D::isDrawCircle>("isDrawCircle", "Vector strokes as ellipse chains (true) or one quad.")
            .Field<&LumoPaint3D::isAutoInit>("isAutoInit", "Init on the first frame.")
            .Field<&LumoPaint3D::isAutoDestroy>("isAutoDestroy", "Release the render textures when destroyed.")
            .Field<&LumoPaint3D::isShowSource>("isShowSource", "At Init copy the source into the receive texture.")
            .Field<&LumoPaint3D::penMat>("penMat", "Pen material.")
            .Field<&LumoPaint3D::canvasMat>("canvasMat", "Compositing material.")
            .Field<&LumoPaint3D::temp_Mat>("temp_Mat", "Second compositing material, with temp_1.")
            .Property<&LumoPaint3D::ReciveMat, &LumoPaint3D::SetReciveMatProp>("reciveMat", "The model's material; gets the receive texture as \"_BaseMap\".")
            .Property<&LumoPaint3D::GetRenderTexture, &LumoPaint3D::SetRenderTexture>("renderTexture", "The paint layer; also canvasMat's main texture.")
            .Property<&LumoPaint3D::ReciveTexture, &LumoPaint3D::SetReciveTextureRT>("reciveTexture", "The composited result on the model.")
            .Field<&LumoPaint3D::penTexture>("penTexture", "The brush stamp.")
            .Field<&LumoPaint3D::temp_1>("temp_1", "Optional intermediate of a two-pass composite.")
            .Property<&LumoPaint3D::IsInited>("isInited", "Init has run.")
            .Method<&LumoPaint3D::Init>("Init", "Prepares the textures; later calls reset the canvas and the collider.")
            .Method<&MDraw>("Drawing", "(screenPos, camera, canvasMaterial, useScreen, drawEnd) one stroke step, then composite.")
            .Method<&MClick>("ClickDraw", "(screenPos, camera, pen, penScale, drawMat, rt) stamps on any collider hit.")
            .Method<&LumoPaint3D::EndDraw>("EndDraw", "Ends the stroke and writes \"_Mouse\" = 0.")
            .Method<&LumoPaint3D::DrawRT2OtherRT>("DrawRT2OtherRT", "(rt, otherRt, drawMat) draws rt over all of otherRt.")
            .Method<&MReset>("ResetCanvas", "Clears a render texture (nil: the layer) and composites.")
            .Method<&MResetRener>("ResetRenerTex", "ResetCanvas of the paint layer.")
            .Method<&LumoPaint3D::ClearCanvas>("ClearCanvas", "Clears a render texture (nil: the layer) to transparent black.")
            .Method<&MShow>("ShowTexture", "(texture, mat) copies the texture (nil: the source) into the receive texture.")
            .Method<&LumoPaint3D::SetReciveTexture>("SetReciveTexture", "Copies a texture into the receive texture.")
            .Method<&LumoPaint3D::SetReciveMat>("SetReciveMat", "Writes a render texture (nil: the receive texture) as \"_BaseMap\" of reciveMat.")
            .Method<&LumoPaint3D::ChangeCollider>("ChangeCollider", "Strokes must hit this collider until the next Init.");
    });
    Declare<ScribbleCheckData>("ScribbleCheckData", "Check points of a quad painter, in its local units.", [](ClassDecl<ScribbleCheckData>& d) {
        // The base is EngineObject and not Component: a record is plain data that does not sit on
        // a scene object. Scripts obtain one through the two statics, each a template instance for
        // this type.
        d.Base<engine::EngineObject>()
            .Static<&NewRecord<ScribbleCheckData>>("New", "An empty record.")
            .Static<&RecordFromText<ScribbleCheckData>>("FromText", "A record from a JSON text asset {gridSize, checkPoints}; nil (logged) when bad.")
            .Field<&ScribbleCheckData::gridSize>("gridSize", "Grid step used to build the points.")
            .Field<&ScribbleCheckData::checkPoints>("checkPoints", "The points.")
            .Property<&RecordCount<ScribbleCheckData>>("count", "Number of points.");
    });
    // Shares the helpers and the JSON form with ScribbleCheckData, but the points are in another
    // unit, so a record made for one painter does not fit the other. On a quad with 100 pixels to
    // a unit, a step of 0.1 local units equals 10 canvas pixels.
    Declare<PainterCheckData>("PainterCheckData", "Check points of a mesh painter, in canvas pixels.", [](ClassDecl<PainterCheckData>& d) {
        // FromText fills gridSize and checkPoints alone; twoDOrThreeD is not handed to the reader
        // and keeps its default.
        d.Base<engine::EngineObject>()
            .Static<&NewRecord<PainterCheckData>>("New", "An empty record.")
            .Static<&RecordFromText<PainterCheckData>>("FromText", "A record from a JSON text asset {gridSize, checkPoints}; nil (logged) when bad.")
            .Field<&PainterCheckData::twoDOrThreeD>("twoDOrThreeD", "Informational (true).")
            .Field<&PainterCheckData::gridSize>("gridSize", "Grid step used to build the points.")
            .Field<&PainterCheckData::checkPoints>("checkPoints", "The points.")
            .Property<&RecordCount<PainterCheckData>>("count", "Number of points.");
    });
    // Points and strokes here belong to a quad painter, so the drawing methods take screen
    // positions with a camera. Progress and painter have no setter. With canResetData false, the
    // checker works on the record's own list, so checkers that share a record also share its
    // state.
    Declare<LumoPaintCompleteChecker>("LumoPaintCompleteChecker", "Measures how much of a quad painter's picture strokes covered; ClickDraw can uncover.", [](ClassDecl<LumoPaintCompleteChecker>& d) {
        d.Base<engine::Component>()
            .Field<&LumoPaintCompleteChecker::checkData>("checkData", "The record of the check points.")
            .Field<&LumoPaintCompleteChecker::canResetData>("canResetData", "Work on a copy (true) or the record's own list (false, the default).")
            .Property<&SCPainter>("painter", "The quad painter beside it.")
            .Property<&SCProgress>("Progress", "Fraction covered, 0..1 (0 without points).")
            .Method<&SCSet>("SetDataByTexture", "(texture, penTexture, brushScale, minAlpha) builds a record, then Reset.")
            .Method<&LumoPaintCompleteChecker::Reset>("Reset", "Restores the lists from checkData and the brush size.")
            .Method<&LumoPaintCompleteChecker::ClickDraw>("ClickDraw", "(screenPos, camera, isReverse) covers (reversed: uncovers) around a touch.")
            .Method<&LumoPaintCompleteChecker::CheckPosValid>("CheckPosValid", "(screenPos, camera, isReverse) whether a touch there would change a point.")
            .Method<&LumoPaintCompleteChecker::Drawing>("Drawing", "(screenPos, camera) covers along the stroke.")
            .Method<&LumoPaintCompleteChecker::EndDraw>("EndDraw", "Ends the stroke.");
    });
    // Mirrors the quad checker in its main names, but the calls are not interchangeable. Drawing
    // expects a canvas position instead of a screen position, SetDataByTexture has the extra
    // fullTexcoord argument, and there is no ClickDraw or CheckPosValid. The default of
    // canResetData is the opposite one as well, so set it explicitly in scripts that handle both
    // kinds.
    Declare<LumoPainterProgressChecker>("LumoPainterProgressChecker", "Measures how much of a mesh painter's canvas strokes covered.", [](ClassDecl<LumoPainterProgressChecker>& d) {
        d.Base<engine::Component>()
            .Field<&LumoPainterProgressChecker::checkData>("checkData", "The record of the check points.")
            .Field<&LumoPainterProgressChecker::canResetData>("canResetData", "Work on a copy (true, the default) or the record's own list.")
            .Field<&LumoPainterProgressChecker::MaxPosCount>("MaxPosCount", "Expected number of points; sets the scan's capacity (800).")
            .Property<&PCPainter>("painter", "The mesh painter beside it.")
            .Property<&PCProgress>("Progress", "Fraction covered, 0..1 (0 without points).")
            .Method<&LumoPainterProgressChecker::SetDataByTexture>("SetDataByTexture", "(texture, penTexture, brushScale, minAlpha, fullTexcoord) scans a coverage texture on a worker.")
            .Method<&LumoPainterProgressChecker::Reset>("Reset", "Restores the list from checkData and the brush size.")
            .Method<&LumoPainterProgressChecker::Drawing>("Drawing", "(canvasPos, camera) covers along the stroke; jumps of 10 px or more cover nothing.")
            .Method<&LumoPainterProgressChecker::EndDraw>("EndDraw", "Ends the stroke.");
    });
    Declare<EraseColor>("EraseColor", "Rubs one colour into a copy of a model's normal map and counts the pixels done.", [](ClassDecl<EraseColor>& d) {
        // count and maxCount are plain Fields, so a script can overwrite them, for instance
        // setting count to 0 to start counting again, and Percent is formed from the two.
        // clonePaint and cloneMat are offered for reading alone. UpdateDraw and UpdateDrawAt both
        // make one stroke step; the second takes its screen point from the caller, which suits
        // scripts that have their own input handling.
        d.Base<engine::Component>()
            .Field<&EraseColor::penMat>("penMat", "Its main texture is the pen stamp.")
            .Field<&EraseColor::clothMat>("clothMat", "The model's material, copied at start.")
            .Field<&EraseColor::pen>("pen", "The pen stamp (from penMat).")
            .Field<&EraseColor::normalmap>("normalmap", "The normal map, copied at start.")
            .Field<&EraseColor::brushScale>("brushScale", "Target pixels per pen pixel, each way (2).")
            .Field<&EraseColor::color>("color", "Colour written into the normal map.")
            .Field<&EraseColor::count>("count", "Pixels painted.")
            .Field<&EraseColor::maxCount>("maxCount", "Pixels of the painted texture.")
            .Property<&EraseColor::ClonePaint>("clonePaint", "The texture being painted.")
            .Property<&EraseColor::CloneMat>("cloneMat", "The model's material during play.")
            .Method<&EraseColor::UpdateDraw>("UpdateDraw", "One stroke step from the primary pointer while it is down (nothing otherwise).")
            .Method<&EraseColor::UpdateDrawAt>("UpdateDrawAt", "One stroke step from a screen point.")
            .Method<&EraseColor::DrawLine>("DrawLine", "(point, texture) paints from the previous point.")
            .Method<&EraseColor::Draw>("Draw", "(point, texture) only moves the previous point.")
            .Method<&EraseColor::EndDraw>("EndDraw", "Ends the stroke.")
            .Method<&EraseColor::SetColor>("SetColor", "The main colour of cloneMat.")
            .Method<&EraseColor::Percent>("Percent", "count / maxCount.");
    });
}

}  // namespace lumo
