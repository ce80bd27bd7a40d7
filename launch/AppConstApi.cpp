// AppConst and Config as scripts see them.
#include "launch/AppConst.h"

#include "engine/lua/ClassDecl.h"

namespace lumo {

// Registers the two classes with the script layer, pairing each C++ member with the name and help
// text scripts see. Config is declared with instance fields, while AppConst is declared with
// static members only, since its state is static. Scripts and native code therefore work on the
// same settings, and a change made on one side shows on the other.
void DeclareAppConstApi() {
    using engine::ClassDecl;
    using engine::Declare;
    Declare<Config>("Config", "The build settings read from the package's config.json.", [](ClassDecl<Config>& d) {
        // A member is visible to scripts only if it has an entry here; contentPublicKey has none,
        // so this declaration does not offer it.
        d.Field<&Config::wrapVersion>("wrapVersion", "The hub's content version folder on the server.")
            .Field<&Config::resVersion>("resVersion", "The content version packaged with this build.")
            .Field<&Config::timeOut>("timeOut", "The launch time-out in seconds.")
            .Field<&Config::prelaunch>("prelaunch", "Whether this is a pre-launch build.")
            .Field<&Config::testLocalUrl>("testLocalUrl", "Probe only the built-in server list.")
            .Field<&Config::iosLocalPro>("iosLocalPro", "Comma-separated sub-apps packaged for iOS.")
            .Field<&Config::androidLocalPro>("androidLocalPro", "Comma-separated sub-apps packaged for Android.");
    });
    Declare<AppConst>("AppConst", "The app's settings: the parsed config.json, the launch's switches and fixed names.", [](ClassDecl<AppConst>& d) {
        // The number and flag properties are bound to getters that read config when called, so
        // after a successful SetConfig they give the new values. No setter is bound with them; a
        // script changes such a value through the config field. SetConfig is the native function
        // itself, so a script's call also applies the pre-launch rule.
        d.StaticConst<&AppConst::appKey>("appKey", "The app's key.")
            .StaticConst<&AppConst::LuaTempDir>("LuaTempDir", "Name of the scripts' temporary folder.")
            .StaticConst<&AppConst::ExtName>("ExtName", "File extension of asset bundles (\".zorb3d\").")
            .StaticConst<&AppConst::AssetDir>("AssetDir", "Name of the package's data folder.")
            .StaticConst<&AppConst::LuaBundleMode>("LuaBundleMode", "Scripts are read from Lua bundles (always true).")
            .StaticField<&AppConst::UpdateMode>("UpdateMode", "Whether the downloader may contact the content server.")
            .StaticField<&AppConst::DebugMode>("DebugMode", "Use the test content and servers (true) or the production ones.")
            .StaticField<&AppConst::config>("config", "The configuration in force; writing its fields changes it.")
            .StaticProperty<&AppConst::wrapVersion>("wrapVersion", "config.wrapVersion.")
            .StaticProperty<&AppConst::resVersion>("resVersion", "config.resVersion.")
            .StaticProperty<&AppConst::timeOut>("timeOut", "config.timeOut.")
            .StaticProperty<&AppConst::isPrelaunch>("isPrelaunch", "config.prelaunch.")
            .Static<&AppConst::Is64bit>("Is64bit", "Whether the process is 64-bit.")
            .Static<&AppConst::getIosLocalPro>("getIosLocalPro", "config.iosLocalPro.")
            .Static<&AppConst::getAndroidLocalPro>("getAndroidLocalPro", "config.androidLocalPro.")
            .Static<&AppConst::SetConfig>("SetConfig", "Parses config.json text into config and logs the configuration line; false (config kept) when it is not valid.");
    });
}

}  // namespace lumo
