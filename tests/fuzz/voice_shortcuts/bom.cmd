"web","www.example.org",#TRUE#
