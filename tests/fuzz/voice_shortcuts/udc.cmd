"open_mail","mailto:me@example.org",#TRUE#
"open_notes","/home/user/notes.txt",#FALSE#
