// AppUpdateAndDownloader as scripts see it.
#include "update/AppUpdateAndDownloader.h"

#include "engine/lua/ClassDecl.h"

namespace lumo {
namespace {

// StaticProperty takes a function address as its template argument, so this wrapper gives the
// service's static call a plain function to point at. Reading the property from a script can
// therefore create the service.
AppUpdateAndDownloader* Instance() { return AppUpdateAndDownloader::Instance(); }
// Lets a script look before it touches Instance, for example when it merely wants to stop a
// download that may not have been started.
bool IsInited() { return AppUpdateAndDownloader::IsInited(); }

}  // namespace

// The quoted names are the script interface: renaming a C++ member is harmless to scripts while
// its string stays the same, but changing a string breaks the scripts that use it.
void DeclareAppUpdateAndDownloaderApi() {
    using engine::ClassDecl;
    using T = AppUpdateAndDownloader;
    // Members are bound by pointer, so a changed signature here also changes what scripts must
    // pass. The four On... fields are assigned directly, with no setter between, and are shared by
    // the operations that report through them; DownloadAFile instead takes its three callbacks as
    // arguments, so it leaves those fields to their current user.
    engine::Declare<T>("AppUpdateAndDownloader", "The downloader service: first-run extraction, hub and sub-app updates, sub-app archives and the background queue.", [](ClassDecl<T>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance", "The service, created on first use.")
            .Static<&IsInited>("IsInited", "Whether the service exists; never creates it.")
            .Field<&T::allowMultiThreadDownload>("allowMultiThreadDownload", "Kept for scripts; every transfer is a single stream.")
            .Field<&T::OnProgress>("OnProgress", "Called with progress from 0 to 1 while an operation runs.")
            .Field<&T::OnComplete>("OnComplete", "Called with the app name when an operation ends (also after OnFail for updates).")
            .Field<&T::OnFail>("OnFail", "Called with the app name when an operation fails; installed content is unchanged.")
            .Field<&T::OnNoUpdate>("OnNoUpdate", "Called when an update finds nothing to fetch (OnComplete is not called then).")
            .Method<&T::InitGame>("InitGame", "Unpacks the packaged hub unless this version is installed; ends with OnComplete(\"mainapp\").")
            .Method<&T::InitSubApp>("InitSubApp", "Unpacks each packaged sub-app not yet delivered; ends with OnComplete(\"AllSubApp\").")
            .Method<&T::UpdateGame>("UpdateGame", "Cancels what runs, then brings the app up to a version folder (0: the configured wrapVersion), file by file.")
            .Method<&T::DownloadSonApp>("DownloadSonApp", "Delivers a sub-app whole from its archive in a version folder (0: wrapVersion).")
            .Method<&T::CancelDownload>("CancelDownload", "Stops every task and transfer of the service; calls nothing.")
            .Method<&T::DownloadAFile>("DownloadAFile", "(app, fileUrl, localUrl, onProgress, onComplete, onFail, isZip): fetches one file of the app's version folder (with signed content, only one the app's signed list names).")
            .Method<&T::IsAppIsInstalled>("IsAppIsInstalled", "Whether the writable directory holds the app's list and folder.")
            .Method<&T::DeleteApp>("DeleteApp", "Deletes a sub-app's list, folders and archives where they exist.")
            // Versions as numbers or numeric strings: both read as text.
            .Method<&T::BGDDownloadSonApp>("BGDDownloadSonApp", "(names, versions, fileType, abPath, rawPath): hands the background queue sub-apps to fetch one after another.")
            .Method<&T::BGDCancelDownload>("BGDCancelDownload", "Cancels the background queue; calls nothing.");
    });
}

}  // namespace lumo
