New file ~N (~G bytes) in ~E from ~U: ~O
