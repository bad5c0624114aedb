#include "DesktopShellOpener.h"

// GIO's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

#include <sys/stat.h>

namespace bw {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

bool exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray folderOf(const QByteArray& path)
{
    QByteArray folder = path;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : folder.left(slash);
}

bool launch(GAppInfo* app, GFile* file)
{
    GList files{file, nullptr, nullptr};
    GError* raw = nullptr;
    const bool started = g_app_info_launch(app, &files, nullptr, &raw);
    std::unique_ptr<GError, GErrorFree> error(raw);
    return started;
}

} // namespace

int DesktopShellOpener::open(const QByteArray& path)
{
    if (!exists(path))
        return exists(folderOf(path)) ? FileNotFound : PathNotFound;
    GPtr<GFile> file(g_file_new_for_path(path.constData()));
    GPtr<GFileInfo> info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type)
        return CouldNotStart;
    GPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
    if (!app)
        return NoAssociation;
    return launch(app.get(), file.get()) ? Started : CouldNotStart;
}

bool DesktopShellOpener::openInTextEditor(const QByteArray& path)
{
    GPtr<GAppInfo> app(g_app_info_get_default_for_type("text/plain", FALSE));
    if (!app)
        return false;
    GPtr<GFile> file(g_file_new_for_path(path.constData()));
    return launch(app.get(), file.get());
}

} // namespace bw
