"a" trailing,plain , #NULL#

"b","c""d",,
"unterminated