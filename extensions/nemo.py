gi.require_version("Nemo", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GObject, Gtk, Nemo  # noqa: E402



class BlurbwiseDescription(GObject.GObject, Nemo.ColumnProvider, Nemo.InfoProvider, Nemo.PropertyPageProvider):
    def __init__(self):
        super().__init__()
        self.updates = InfoUpdates()

    def get_columns(self):
        return [Nemo.Column(name="Blurbwise::description", attribute=ATTRIBUTE, label="Description",
                            description="The description written in Blurbwise")]

    def update_file_info_full(self, provider, handle, closure, file_info):
        path = local_path(file_info)
        if path is None:
            return Nemo.OperationResult.COMPLETE
        request = self.updates.start(handle)

        def answered(note):
            file_info.add_string_attribute(ATTRIBUTE, note)
            if not self.updates.finish(handle, request):
                return
            Nemo.info_provider_update_complete_invoke(closure, provider, handle, Nemo.OperationResult.COMPLETE)

        LOOKUP.ask(path, answered)
        return Nemo.OperationResult.IN_PROGRESS

    def cancel_update(self, provider, handle):
        self.updates.cancel(handle)

    def get_property_pages(self, files):
        return property_pages(files, lambda label, page: Nemo.PropertyPage(
            name="Blurbwise::description", label=label, page=page))
