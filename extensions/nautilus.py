gi.require_version("Nautilus", "4.0")
from gi.repository import GObject, Nautilus  # noqa: E402

PROVIDERS = [Nautilus.ColumnProvider, Nautilus.InfoProvider]
# GNOME Files 43 and later show extensions' properties as a model of names and values.
if hasattr(Nautilus, "PropertiesModelProvider"):
    PROVIDERS.append(Nautilus.PropertiesModelProvider)


class BlurbwiseDescription(GObject.GObject, *PROVIDERS):
    def __init__(self):
        super().__init__()
        self.updates = InfoUpdates()

    def get_columns(self):
        return [Nautilus.Column(name="Blurbwise::description", attribute=ATTRIBUTE, label="Description",
                                description="The description written in Blurbwise")]

    def update_file_info_full(self, provider, handle, closure, file_info):
        path = local_path(file_info)
        if path is None:
            return Nautilus.OperationResult.COMPLETE
        request = self.updates.start(handle)

        def answered(note):
            file_info.add_string_attribute(ATTRIBUTE, note)
            if not self.updates.finish(handle, request):
                return
            Nautilus.info_provider_update_complete_invoke(closure, provider, handle,
                                                          Nautilus.OperationResult.COMPLETE)

        LOOKUP.ask(path, answered)
        return Nautilus.OperationResult.IN_PROGRESS

    def cancel_update(self, provider, handle):
        self.updates.cancel(handle)

    def get_models(self, files):
        if len(files) != 1 or local_path(files[0]) is None:
            return []
        items = Gio.ListStore.new(Nautilus.PropertiesItem)
        item = Nautilus.PropertiesItem(name="Description", value="…")
        items.append(item)

        def answered(note):
            # The model's items cannot change their value: the answer replaces the item.
            items.splice(0, 1, [Nautilus.PropertiesItem(name="Description", value=note or "No description.")])

        LOOKUP.ask(local_path(files[0]), answered)
        return [Nautilus.PropertiesModel(title="Blurbwise", model=items)]
