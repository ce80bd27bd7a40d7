// AppConst and Config as scripts see them.
#include "launch/AppConst.h"

#include "engine/lua/ClassDecl.h"

namespace lumo {

void DeclareAppConstApi() {
    using engine::ClassDecl;
    using engine::Declare;
    Declare<Config>("Config", [](ClassDecl<Config>& d) {
        d.Field<&Config::wrapVersion>("wrapVersion")
            .Field<&Config::resVersion>("resVersion")
            .Field<&Config::timeOut>("timeOut")
            .Field<&Config::prelaunch>("prelaunch")
            .Field<&Config::testLocalUrl>("testLocalUrl")
            .Field<&Config::iosLocalPro>("iosLocalPro")
            .Field<&Config::androidLocalPro>("androidLocalPro");
    });
    Declare<AppConst>("AppConst", [](ClassDecl<AppConst>& d) {
        d.StaticConst<&AppConst::appKey>("appKey")
            .StaticConst<&AppConst::LuaTempDir>("LuaTempDir")
            .StaticConst<&AppConst::ExtName>("ExtName")
            .StaticConst<&AppConst::AssetDir>("AssetDir")
            .StaticConst<&AppConst::LuaBundleMode>("LuaBundleMode")
            .StaticField<&AppConst::UpdateMode>("UpdateMode")
            .StaticField<&AppConst::DebugMode>("DebugMode")
            .StaticField<&AppConst::config>("config")
            .StaticProperty<&AppConst::wrapVersion>("wrapVersion")
            .StaticProperty<&AppConst::resVersion>("resVersion")
            .StaticProperty<&AppConst::timeOut>("timeOut")
            .StaticProperty<&AppConst::isPrelaunch>("isPrelaunch")
            .Static<&AppConst::Is64bit>("Is64bit")
            .Static<&AppConst::getIosLocalPro>("getIosLocalPro")
            .Static<&AppConst::getAndroidLocalPro>("getAndroidLocalPro")
            .Static<&AppConst::SetConfig>("SetConfig");
    });
}

}  // namespace lumo
