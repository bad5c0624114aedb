def property_pages(files, make_page):
    """The "Description" page of one local item: its note, asked without waiting, and a button
    that opens the describe mode for it."""
    if len(files) != 1:
        return []
    path = local_path(files[0])
    if path is None:
        return []
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6, margin=12)
    note = Gtk.Label(label="", xalign=0, selectable=True, wrap=True)
    box.pack_start(note, False, False, 0)
    button = Gtk.Button.new_with_mnemonic("_Describe…")
    button.set_halign(Gtk.Align.START)
    button.connect("clicked", lambda _button: describe(path))
    box.pack_start(button, False, False, 0)
    box.show_all()

    def answered(text):
        note.set_text(text if text else "No description.")

    LOOKUP.ask(path, answered)
    return [make_page(Gtk.Label(label="Description"), box)]
