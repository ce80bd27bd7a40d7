// AppUpdateAndDownloader as scripts see it.
#include "update/AppUpdateAndDownloader.h"

#include "engine/lua/ClassDecl.h"

namespace lumo {
namespace {

AppUpdateAndDownloader* Instance() { return AppUpdateAndDownloader::Instance(); }
bool IsInited() { return AppUpdateAndDownloader::IsInited(); }

}  // namespace

void DeclareAppUpdateAndDownloaderApi() {
    using engine::ClassDecl;
    using T = AppUpdateAndDownloader;
    engine::Declare<T>("AppUpdateAndDownloader", [](ClassDecl<T>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance")
            .Static<&IsInited>("IsInited")
            .Field<&T::allowMultiThreadDownload>("allowMultiThreadDownload")
            .Field<&T::OnProgress>("OnProgress")
            .Field<&T::OnComplete>("OnComplete")
            .Field<&T::OnFail>("OnFail")
            .Field<&T::OnNoUpdate>("OnNoUpdate")
            .Method<&T::InitGame>("InitGame")
            .Method<&T::InitSubApp>("InitSubApp")
            .Method<&T::UpdateGame>("UpdateGame")
            .Method<&T::DownloadSonApp>("DownloadSonApp")
            .Method<&T::CancelDownload>("CancelDownload")
            .Method<&T::DownloadAFile>("DownloadAFile")
            .Method<&T::IsAppIsInstalled>("IsAppIsInstalled")
            .Method<&T::DeleteApp>("DeleteApp")
            // Versions as numbers or numeric strings: both read as text.
            .Method<&T::BGDDownloadSonApp>("BGDDownloadSonApp")
            .Method<&T::BGDCancelDownload>("BGDCancelDownload");
    });
}

}  // namespace lumo
